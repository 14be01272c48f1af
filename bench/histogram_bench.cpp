// Histogram of one card's counters: every counter visits every bin, so the cost grows with the
// number of virtual blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "library/statistics.h"

namespace {

void BM_HistogramCompute(benchmark::State& state) {
    const auto entries = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::uint32_t> values(entries);
    std::vector<std::uint16_t> kinds(entries, 1);
    for (std::uint32_t i = 0; i < entries; ++i) values[i] = (i * 2654435761u) % 3000u;
    for (auto _ : state) {
        carvisk::CQuantitative histogram(values.data(), kinds.data(), entries, 2, 0xFFFFFFFEu);
        histogram.Compute(1, 10);
        benchmark::DoNotOptimize(histogram.Bins());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * entries);
}
BENCHMARK(BM_HistogramCompute)->Arg(1024)->Arg(16384)->Arg(262144);

}  // namespace
