// Helpers of the tests that reach the real operating system through the native backend.
#pragma once

#include <cstdint>
#include <functional>

#include "common/error.h"
#include "platform/platform.h"

namespace carvisk {

// The native backend for the lifetime of the object, whatever CARVISK_SIM says.
class NativeBackend {
public:
    NativeBackend() { platform::SetBackendForTesting(platform::MakeNativeBackend()); }
    ~NativeBackend() { platform::SetBackendForTesting(nullptr); }
};

// The CError the action raises; code 0 when it raises none.
inline CError ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CError& e) {
        return e;
    }
    return CError(0, 0);
}

inline std::int32_t CodeOf(const std::function<void()>& action) { return ErrorOf(action).Code(); }

}  // namespace carvisk
