// Factories of the services the native Linux backend is composed of.
#pragma once

#include <memory>

#include "platform/native_services.h"

namespace carvisk::platform::native {

// errno of a failed call as a Status (one mapping for every native call).
Status StatusFromErrno(int error);

// The UTF-8 form of a wide path; empty when the path is not valid UTF-16 or contains NUL.
std::string PathToNative(const std::wstring& path);

}  // namespace carvisk::platform::native
