// Errors of the vendor reader: the codes its device and card operations raise, and the reader's
// 18-byte detail error record turned into an error with a readable message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/error.h"

namespace carvisk::vr22k {

namespace code {
inline constexpr std::int32_t kReaderLost = 0x1001;
inline constexpr std::int32_t kUsbTransaction = 0x1002;
inline constexpr std::int32_t kNoResponse = 0x6000;
inline constexpr std::int32_t kDataBusy = 0x6001;
inline constexpr std::int32_t kDataCrcStatus = 0x6002;
inline constexpr std::int32_t kDataCrc16 = 0x6003;
inline constexpr std::int32_t kProgramTimeout = 0x6004;
inline constexpr std::int32_t kReceiveDataTimeout = 0x6005;
inline constexpr std::int32_t kCardEcc = 0x6006;
inline constexpr std::int32_t kCcError = 0x6007;
inline constexpr std::int32_t kResponseCrc7 = 0x6008;
inline constexpr std::int32_t kCardInitTimeout = 0x7000;
inline constexpr std::int32_t kIdentifyCard = 0x7001;
inline constexpr std::int32_t kWriteSector = 0x7002;
inline constexpr std::int32_t kReadSector = 0x7003;
inline constexpr std::int32_t kGetCardRegisters = 0x7006;
inline constexpr std::int32_t kShortCircuit = 0x8000;
inline constexpr std::int32_t kLoginVendorMode = 0x8003;
inline constexpr std::int32_t kMeasureClock = 0x8004;
inline constexpr std::int32_t kOverCurrent = 0x8005;
}  // namespace code

inline constexpr std::size_t kDetailRecordBytes = 18;

// The error a detail record names. A record without its marks (byte 2 = 0xF0, byte 12 = 1) or with
// an unknown code gives 0x1002 " USB Transaction Error.".
CError DetailError(const std::uint8_t (&record)[kDetailRecordBytes]);

}  // namespace carvisk::vr22k
