// CPU: the load of the first processor in percent, sampled at most every 800 ms.
#pragma once

#include <cstdint>
#include <memory>

#include "common/basic_timer.h"
#include "platform/platform.h"

namespace carvisk {

class CPU {
public:
    // Samples the system's processor times; without them GetUsage always answers 0.
    CPU();
    // Over a given source and clock (tests). A null source behaves like a system without figures.
    CPU(std::unique_ptr<platform::ProcessorTimesSource> source, CBasicTimer::Clock clock);
    CPU(const CPU&) = delete;
    CPU& operator=(const CPU&) = delete;

    // The load measured over the time since the previous sample, refreshed only when more than
    // 800 ms have passed; in between the last load is returned again.
    std::uint32_t GetUsage();

private:
    std::unique_ptr<platform::ProcessorTimesSource> source_;
    CBasicTimer timer_;
    platform::ProcessorTimes previous_;
    std::uint32_t load_ = 0;
};

}  // namespace carvisk
