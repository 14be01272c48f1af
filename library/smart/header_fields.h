// Offsets of the SMART header fields that the exchange and the detail decoders read, and host-order
// access to a converted header image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace carvisk::smart {

inline constexpr std::size_t kSectorSize = 512;

namespace offset {
inline constexpr std::size_t kTotalVbCountWithHash = 46;
inline constexpr std::size_t kTransferCnt = 69;
inline constexpr std::size_t kInfoType = 70;
inline constexpr std::size_t kPlanesPerVPage = 72;
inline constexpr std::size_t kPrepareBusy = 73;
inline constexpr std::size_t kTotalVbCountOfFlash = 78;
inline constexpr std::size_t kVbGapOffset = 82;
inline constexpr std::size_t kVbGapNumber = 84;
inline constexpr std::size_t kXfrCntGrc = 94;
inline constexpr std::size_t kTransferCnt4Ls = 138;
inline constexpr std::size_t kEraseCountOffset = 144;
inline constexpr std::size_t kWpStatus = 508;
inline constexpr std::size_t kHeaderVersion = 510;
}  // namespace offset

inline std::uint16_t ImageU16(const std::uint8_t* image, std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, image + at, sizeof v);
    return v;
}

inline std::uint32_t ImageU32(const std::uint8_t* image, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, image + at, sizeof v);
    return v;
}

// The raw (unconverted) sector carries the header signature "SI0".
inline bool HasHeaderSignature(const std::uint8_t* sector) {
    return sector[0] == 0x53 && sector[1] == 0x49 && sector[2] == 0x30;
}

}  // namespace carvisk::smart
