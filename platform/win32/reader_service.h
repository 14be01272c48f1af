// The Windows reader service: the vendor reader device.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace carvisk::platform::native {

std::unique_ptr<ReaderService> MakeReaderService();

}  // namespace carvisk::platform::native
