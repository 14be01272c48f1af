// Header fields that only the SMART exchange reads (the answer's kind, size and busy state), beside
// the offsets shared with the getters in library/smart_info_header.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/smart_info_header.h"

namespace carvisk::smart {

inline constexpr std::size_t kSectorSize = 512;

namespace offset {
inline constexpr std::size_t kTransferCnt = 69;
inline constexpr std::size_t kInfoType = 70;
inline constexpr std::size_t kPrepareBusy = 73;
inline constexpr std::size_t kXfrCntGrc = 94;
inline constexpr std::size_t kTransferCnt4Ls = 138;
}  // namespace offset

// A raw or converted sector that starts with the header signature "SI0".
inline bool HasHeaderSignature(const std::uint8_t* sector) {
    return sector[0] == 0x53 && sector[1] == 0x49 && sector[2] == 0x30;
}

}  // namespace carvisk::smart
