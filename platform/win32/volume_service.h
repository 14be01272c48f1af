// The Windows volume service: drives, volumes and their file systems.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace carvisk::platform::native {

std::unique_ptr<VolumeService> MakeVolumeService();

}  // namespace carvisk::platform::native
