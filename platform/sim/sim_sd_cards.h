// The simulated world's cards in built-in slots as the seam's SdCardService: their registers as the
// kernel would show them, and the seam's commands answered by the card emulators of sim/sd_card.h.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "sim/world.h"

namespace carvisk::platform::simfs {

std::unique_ptr<SdCardService> MakeSimSdCardService(std::shared_ptr<sim::World> world);

}  // namespace carvisk::platform::simfs
