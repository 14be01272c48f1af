// The simulated world as a platform backend: volumes, files and vendor readers served by the card
// and reader emulators of sim/. Tests build one from a world and read the devices' command logs.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "sim/world.h"

namespace carvisk::platform {

std::unique_ptr<Backend> MakeSimBackendForWorld(std::shared_ptr<sim::World> world);

// The world behind a simulated backend; null for any other backend.
std::shared_ptr<sim::World> SimWorldOf(Backend& backend);

}  // namespace carvisk::platform
