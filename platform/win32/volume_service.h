// The Windows volume service: drives, volumes and their file systems.
#pragma once

#include <memory>

#include "platform/native_services.h"

namespace carvisk::platform::native {

// The Volume over a handle already opened with CreateFileW; it closes the handle. Only tests use it,
// to reach the pass-through on a volume that OpenVolume would refuse.
std::unique_ptr<Volume> AdoptVolumeHandle(void* handle);

}  // namespace carvisk::platform::native
