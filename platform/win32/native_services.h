// Factories and helpers of the native Windows backend.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/native_services.h"

namespace carvisk::platform::native {

// GetLastError() of a failed call as a Status (one mapping for every native call).
Status StatusFromWin32Error(std::uint32_t error);

// GetLastError() of the calling thread as a Status.
Status LastStatus();

// The same after a call that reported failure: a failure that left no error code is still a failure.
Status LastFailureStatus();

// True when the wide text can be handed to a W function (no embedded NUL).
bool IsUsablePath(const std::wstring& path);

}  // namespace carvisk::platform::native
