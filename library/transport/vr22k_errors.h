// Errors of the vendor reader: the codes its device and card operations raise, and the reader's
// 18-byte detail error record turned into an error with a readable message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "common/error_codes.h"

namespace carvisk::vr22k {

// The reader's codes live in the library's error registry.
namespace code = ::carvisk::error_code;

inline constexpr std::size_t kDetailRecordBytes = 18;

// The error a detail record names. A record without its marks (byte 2 = 0xF0, byte 12 = 1) or with
// an unknown code gives 0x1002 " USB Transaction Error.".
CError DetailError(const std::uint8_t (&record)[kDetailRecordBytes]);

}  // namespace carvisk::vr22k
