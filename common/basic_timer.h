// CBasicTimer: a millisecond stopwatch over the system tick count.
#pragma once

#include <cstdint>

namespace carvisk {

class CBasicTimer {
public:
    using Clock = std::uint32_t (*)();

    CBasicTimer();
    // A timer over another millisecond clock (tests drive time by hand).
    explicit CBasicTimer(Clock clock);
    void Restart();
    // Milliseconds since construction or the last Restart; wraps like the tick count.
    std::uint32_t ElapsedMs() const;

private:
    Clock clock_;
    std::uint32_t start_;
};

}  // namespace carvisk
