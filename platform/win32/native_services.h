// Factories and helpers of the native Windows backend.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/native_services.h"

namespace carvisk::platform::native {

// GetLastError() of a failed call as a Status (one mapping for every native call).
Status StatusFromWin32Error(std::uint32_t error);

// True when the wide text can be handed to a W function (no embedded NUL).
bool IsUsablePath(const std::wstring& path);

}  // namespace carvisk::platform::native
