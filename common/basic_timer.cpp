/*
 * Times an interval by storing a start tick and subtracting it from the clock's current one.
 */
#include "common/basic_timer.h"

#include "platform/platform.h"

namespace carvisk {

CBasicTimer::CBasicTimer() : CBasicTimer(&platform::TickCount) {}

CBasicTimer::CBasicTimer(Clock clock) : clock_(clock), start_(clock()) {}

void CBasicTimer::Restart() { start_ = clock_(); }

// Unsigned subtraction survives one wrap: start 0xFFFFFFF0 and now 0x10 give 32.
std::uint32_t CBasicTimer::ElapsedMs() const { return clock_() - start_; }

}  // namespace carvisk
