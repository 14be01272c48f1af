// Pauses after reader commands that grow with the processor load, so that a busy host does not
// crowd the reader. Clock, load and sleep are injected so that tests run without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/cpu.h"
#include "library/transport/sleeper.h"

namespace carvisk {

class CReaderPacing {
public:
    using LoadSource = std::function<std::uint32_t()>;
    using Sleeper = carvisk::Sleeper;

    // The pause, in milliseconds, for a load in percent (before the alternation above 40 ms).
    static std::uint32_t PauseForLoad(std::uint32_t load);

    // The system's processor load (CPU) and Sleep.
    CReaderPacing();
    // The system's processor load with the given sleep.
    explicit CReaderPacing(Sleeper sleeper);
    CReaderPacing(LoadSource load, Sleeper sleeper);

    // After a successful paced command: pause for the current load. Above 40 ms the full and the
    // half pause alternate.
    void Pace();
    // Fixed pauses of the device (retries, pipe reset).
    void Sleep(std::uint32_t milliseconds) const;

private:
    LoadSource load_;
    Sleeper sleeper_;
    std::uint32_t divisor_ = 1;
};

}  // namespace carvisk
