// One card reading through the simulated vendor reader, by either road: how many reader commands it
// takes (from the reader's command log, by kind) and how long it runs with 1 ms per command, with
// the real load-dependent pacing and without any. The card's own part is the sector reads and the
// command sectors; the reader road should add only the identify.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "common/error.h"
#include "common/reader_type.h"
#include "library/smart/smart_info_reader.h"
#include "library/transport/vendor_reader_link.h"
#include "platform/sim/sim_backend.h"
#include "sim/world.h"

namespace {

constexpr wchar_t kPath[] = L"bench-reader";

std::string ReaderWorld(int latencyMs) {
    return R"({"readers": [{"devicePath": "bench-reader", "latencyMs": )" + std::to_string(latencyMs) +
           R"(, "card": {"capacity": 4294967296, "entryKey": "KDSMART3", "geometry": {"totalVBCountOfFlash": 4096}}}]})";
}

// Args: reader type (1 driver, 2 native), latency per command in ms, pacing (0 none, 1 the system's).
void BM_VendorReaderReading(benchmark::State& state) {
    carvisk::ReaderType readerType = carvisk::ReaderType::VendorDriver;
    if (!carvisk::ReaderTypeFromNumber(state.range(0), readerType)) {
        state.SkipWithError("no such reader type");
        return;
    }
    const int latencyMs = static_cast<int>(state.range(1));
    const bool paced = state.range(2) != 0;
    auto backend = carvisk::platform::MakeSimBackendForWorld(carvisk::sim::LoadWorldText(ReaderWorld(latencyMs), ""));
    auto world = carvisk::platform::SimWorldOf(*backend);
    carvisk::sim::CommandLog& log = world->readers[0]->Log();
    carvisk::CVendorReaderLink::PacingFactory pacing;
    if (!paced) {
        pacing = [] { return std::make_unique<carvisk::CReaderPacing>([] { return 0u; }, [](std::uint32_t) {}); };
    }
    const std::atomic<bool> stop{false};
    std::map<std::string, double> kinds;
    double commands = 0;
    for (auto _ : state) {
        log.Clear();
        try {
            auto link = carvisk::CVendorReaderLink::Open(backend->Readers(), readerType, kPath, pacing);
            auto command = link->MakeCommand(L"KDSMART3");
            carvisk::CSmartInfoReader reader(*command, *backend, L"KDSMART3", L"", &stop, 2);
            reader.Read(7);
            benchmark::DoNotOptimize(reader.Header().data());
        } catch (const carvisk::CError& error) {
            state.SkipWithError(carvisk::platform::Utf16ToSystemText(error.Message()).c_str());
            break;
        }
        const auto entries = log.Entries();
        commands = static_cast<double>(entries.size());
        kinds.clear();
        for (const auto& entry : entries) kinds[entry.what] += 1;
    }
    state.counters["commands"] = commands;
    // The card's own sequence is sector reads (FA 00) and command sectors (F8 36); everything else is
    // what the reader road adds (the identify, and any retry or detail fetch).
    state.counters["reader_overhead"] = commands - kinds["FA 00"] - kinds["F8 36"];
    for (const auto& [what, count] : kinds) state.counters[what] = count;
}
BENCHMARK(BM_VendorReaderReading)
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Args({2, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
