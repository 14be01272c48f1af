// How the acquisition pauses: the busy polls of the sector exchange and the vendor reader's pacing
// and retries wait through a sleeper, so that a test or a fuzz target can hand in a clock of its own
// and reach a bound without waiting for it.
#pragma once

#include <cstdint>
#include <functional>

namespace carvisk {

using Sleeper = std::function<void(std::uint32_t milliseconds)>;

}  // namespace carvisk
