// The request the vendor reader's own driver takes to send one command block: the 31-byte wrapper,
// a relative time-out in 100-ns units, and zero padding. Pure, so that every platform tests it and
// the win32 backend sends exactly these bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace carvisk::platform {

inline constexpr std::size_t kDriverRequestSize = 55;
// Nine seconds; negative means relative to now in the system's 100-ns time units.
inline constexpr std::int64_t kDriverTimeout100ns = -90'000'000;

// Driver request codes (device type 0x22, any access): send a wrapper (METHOD_IN_DIRECT), reset a
// pipe (METHOD_IN_DIRECT), read the driver version (METHOD_BUFFERED).
inline constexpr std::uint32_t kDriverSendCommandBlock = 0x222055;
inline constexpr std::uint32_t kDriverResetPipe = 0x222035;
inline constexpr std::uint32_t kDriverGetVersion = 0x222048;

using DriverRequest = std::array<std::uint8_t, kDriverRequestSize>;

inline DriverRequest EncodeDriverRequest(const std::uint8_t (&cbw)[31]) {
    DriverRequest request{};
    for (std::size_t i = 0; i < 31; ++i) request[i] = cbw[i];
    const auto timeout = static_cast<std::uint64_t>(kDriverTimeout100ns);
    for (std::size_t i = 0; i < 8; ++i) request[31 + i] = static_cast<std::uint8_t>(timeout >> (8 * i));
    return request;
}

}  // namespace carvisk::platform
