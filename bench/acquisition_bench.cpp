// One whole acquisition against a simulated card, by sector exchange and by file exchange, with and
// without a per-command latency like a USB reader's. Shows what the one-sector-per-command rule costs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "library/session.h"
#include "platform/platform.h"
#include "platform/sim/sim_backend.h"
#include "sim/world.h"

namespace {

std::string World(int latencyMs) {
    return R"({"drives": [{"name": "E:", "latencyMs": )" + std::to_string(latencyMs) +
           R"(, "card": {"capacity": 4294967296, "geometry": {"totalVBCountOfFlash": 4096}}}]})";
}

void BM_Acquisition(benchmark::State& state) {
    const int smartVersion = static_cast<int>(state.range(0));
    const int latencyMs = static_cast<int>(state.range(1));
    const std::string folder = std::filesystem::temp_directory_path().string();
    carvisk::platform::SetBackendForTesting(
        carvisk::platform::MakeSimBackendForWorld(carvisk::sim::LoadWorldText(World(latencyMs), folder)));
    carvisk::Session session;
    session.Start(carvisk::platform::ExecutableFolder());
    session.SetDiskName("E:");
    session.SetFuncSel(7);
    session.SetSmartVersion(smartVersion);
    for (auto _ : state) {
        if (session.GetSmartInfo() != 0) {
            const std::string message = carvisk::platform::Utf16ToSystemText(session.LastError().Message());
            state.SkipWithError(message.c_str());
            break;
        }
    }
    session.CloseDeviceHandle();
    carvisk::platform::SetBackendForTesting(nullptr);
}
BENCHMARK(BM_Acquisition)->Args({2, 0})->Args({3, 0})->Args({2, 1})->Args({3, 1})->Unit(benchmark::kMillisecond);

}  // namespace
