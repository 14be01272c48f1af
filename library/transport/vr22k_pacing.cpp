/*
 * Turns the processor load into a pause after a reader command: a table gives the milliseconds,
 * and long pauses are halved every second time through a divisor kept in the object.
 */
#include "library/transport/vr22k_pacing.h"

#include "platform/platform.h"

namespace carvisk {
namespace {

struct PauseRow {
    std::uint32_t above;  // load strictly above this
    std::uint32_t pauseMs;
};

constexpr PauseRow kPauses[] = {{90, 100}, {85, 80}, {80, 60}, {75, 50}, {70, 40}, {65, 30},
                                {60, 25},  {55, 15}, {50, 10}, {45, 8},  {40, 4},  {35, 1}};
constexpr std::uint32_t kAlternateAboveMs = 40;

}  // namespace

std::uint32_t CReaderPacing::PauseForLoad(std::uint32_t load) {
    // The rows descend and the first match wins: a load of 90 is not above 90, so it takes 80 ms
    // from the second row.
    for (const PauseRow& row : kPauses) {
        if (load > row.above) return row.pauseMs;
    }
    return 0;
}

CReaderPacing::CReaderPacing() : CReaderPacing(&platform::SleepMs) {}

CReaderPacing::CReaderPacing(Sleeper sleeper)
    : CReaderPacing([cpu = std::make_shared<CPU>()] { return cpu->GetUsage(); }, std::move(sleeper)) {}

CReaderPacing::CReaderPacing(LoadSource load, Sleeper sleeper) : load_(std::move(load)), sleeper_(std::move(sleeper)) {}

void CReaderPacing::Pace() {
    std::uint32_t pause = PauseForLoad(load_ ? load_() : 0);
    // A steady load of 95 sleeps 100, 50, 100, 50 ms; shorter pauses leave divisor_ untouched.
    if (pause > kAlternateAboveMs) {
        pause /= divisor_;
        divisor_ = divisor_ == 1 ? 2 : 1;
    }
    if (pause != 0) Sleep(pause);
}

void CReaderPacing::Sleep(std::uint32_t milliseconds) const {
    if (sleeper_) sleeper_(milliseconds);
}

}  // namespace carvisk
