#include "common/cpu.h"

namespace carvisk {
namespace {

constexpr std::uint32_t kSampleIntervalMs = 800;

}  // namespace

CPU::CPU() : CPU(platform::OpenProcessorTimes(), &platform::TickCount) {}

CPU::CPU(std::unique_ptr<platform::ProcessorTimesSource> source, CBasicTimer::Clock clock)
    : source_(std::move(source)), timer_(clock) {
    if (source_ && !source_->Sample(previous_)) previous_ = {};
}

std::uint32_t CPU::GetUsage() {
    if (!source_) return 0;
    if (timer_.ElapsedMs() <= kSampleIntervalMs) return load_;
    platform::ProcessorTimes now;
    // A failed sample counts as no time passing, which gives a load of 0 rather than a difference
    // against zeroed figures.
    if (!source_->Sample(now)) now = previous_;
    // Kernel time includes idle time on both systems (the Linux source adds idle to it), so busy
    // time is kernel + user - idle.
    const std::uint64_t idle = now.idle - previous_.idle;
    const std::uint64_t total = (now.kernel - previous_.kernel) + (now.user - previous_.user);
    if (total == 0 || idle > total) {
        load_ = 0;
    } else {
        load_ = static_cast<std::uint32_t>((total - idle) * 100 / total);
    }
    previous_ = now;
    timer_.Restart();
    return load_;
}

}  // namespace carvisk
