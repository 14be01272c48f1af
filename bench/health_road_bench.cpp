// One health record reading of each card family through the simulated built-in slot: how many SD
// commands it costs (from the card's command log) and what that comes to at 1 ms per command, the
// order of a real slot's GEN_CMD round trip, beside the pauses a two-step card is given. A card that
// answers nothing shows what the bounded retry costs.
#include <benchmark/benchmark.h>

#include <string>

#include "library/health/road/health_road.h"
#include "platform/sim/sim_backend.h"
#include "sim/world.h"

namespace {

constexpr double kMillisecondsPerCommand = 1.0;

// Arg: the card's index in the world (demo/slots_world.json: one per family, then the test world's
// faulty cards).
void BM_HealthRecordReading(benchmark::State& state, const char* worldFile) {
    auto world = carvisk::sim::LoadWorldFile(worldFile);
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= world->sdCards.size()) {
        state.SkipWithError("no such card");
        return;
    }
    auto backend = carvisk::platform::MakeSimBackendForWorld(world);
    const auto& card = world->sdCards[index];
    const std::wstring device = card->Settings().device;
    carvisk::health::HealthRoadResult result;
    for (auto _ : state) {
        result = carvisk::health::ReadHealthRecord(backend->SdCards(), device);
        benchmark::DoNotOptimize(result.record.genCmd.data());
    }
    // The pauses asked between a two-step card's steps ("write 0x00000010 pause 1000"), per reading.
    double pauseMicroseconds = 0;
    for (const std::string& line : card->CommandLog()) {
        if (const std::size_t at = line.find(" pause "); at != std::string::npos) {
            pauseMicroseconds += std::stod(line.substr(at + 7));
        }
    }
    pauseMicroseconds /= static_cast<double>(state.iterations());
    const double commands = static_cast<double>(result.commandsSent);
    state.SetLabel(carvisk::platform::Utf16ToSystemText(device) + " " + carvisk::health::NamedFamily(result.facts));
    state.counters["commands"] = commands;
    state.counters["unanswered_batches"] = static_cast<double>(result.batchesUnanswered);
    state.counters["pause_ms"] = pauseMicroseconds / 1000.0;
    state.counters["ms_at_1ms_per_command"] = commands * kMillisecondsPerCommand + pauseMicroseconds / 1000.0;
}

BENCHMARK_CAPTURE(BM_HealthRecordReading, families, CARVISK_SLOTS_DEMO_WORLD)
    ->DenseRange(0, 9)
    ->Unit(benchmark::kMicrosecond);
// The faults: all 0xFF, a foreign signature, no answer (one retry with the long pause), busy, and a
// two-step card that needs a longer pause.
BENCHMARK_CAPTURE(BM_HealthRecordReading, faults, CARVISK_SLOTS_TEST_WORLD)
    ->DenseRange(10, 14)
    ->Unit(benchmark::kMillisecond);

}  // namespace
