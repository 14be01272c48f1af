// `carvisk read --all` as the tool does it: one session per card, each on its own thread, over a
// simulated world of 1 or 8 cards with 1 ms per device command (a USB reader's round trip). With the
// cards read in parallel, eight should take little longer than one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "cli/card_reads.h"
#include "cli/drive_scan.h"
#include "platform/platform.h"
#include "platform/sim/sim_backend.h"
#include "sim/world.h"

namespace {

std::string FleetWorld(int cards) {
    std::string drives;
    for (int i = 0; i < cards; ++i) {
        if (i != 0) drives += ",";
        drives += std::string(R"({"name": ")") + static_cast<char>('E' + i) +
                  R"(:", "latencyMs": 1, "card": {"capacity": 4294967296, "geometry": {"totalVBCountOfFlash": 4096},
                      "tables": {"seed": )" +
                  std::to_string(i + 1) + "}}}";
    }
    return R"({"drives": [)" + drives + "]}";
}

void BM_ReadAll(benchmark::State& state) {
    const int cards = static_cast<int>(state.range(0));
    const bool journal = state.range(1) != 0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "carvisk_bench_fleet";
    std::filesystem::create_directories(folder);
    auto backend =
        carvisk::platform::MakeSimBackendForWorld(carvisk::sim::LoadWorldText(FleetWorld(cards), folder.string()));
    std::vector<carvisk::cli::CardRequest> requests;
    for (const std::string& drive : carvisk::cli::CardsToRead(carvisk::cli::ScanDrives(*backend))) {
        carvisk::cli::CardRequest request;
        request.drive = drive;
        if (journal) request.journalFolder = (folder / "journal").string();
        requests.push_back(request);
    }
    if (static_cast<int>(requests.size()) != cards) {
        state.SkipWithError("the scan did not find every card");
        return;
    }
    const carvisk::cli::ReadSettings settings;
    for (auto _ : state) {
        // The scan is part of a reading of every card, as `read --all` makes it.
        const std::vector<carvisk::cli::ScannedDrive> scanned = carvisk::cli::ScanDrives(*backend);
        for (const carvisk::cli::CardOutcome& outcome :
             carvisk::cli::ReadCards(*backend, scanned, requests, settings)) {
            if (!outcome.success) {
                state.SkipWithError((outcome.drive + ": " + outcome.errorMessage).c_str());
                return;
            }
        }
    }
    state.counters["cards"] = cards;
}
// Second argument: with the sector 0 journal (synced to disk per card) or without.
BENCHMARK(BM_ReadAll)
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
