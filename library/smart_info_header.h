// The 512-byte SMART header record: conversion of the card's big-endian fields into a host-order
// image that keeps every field at its offset, and typed reads from such an image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace carvisk {

inline constexpr std::size_t kHeaderSize = 512;
using HeaderImage = std::array<std::uint8_t, kHeaderSize>;

// Field offsets in the record (names as the firmware documents them).
namespace header_offset {
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kHwVersion = 3;
inline constexpr std::size_t kFwVersion = 19;
inline constexpr std::size_t kVersionTextSize = 16;
inline constexpr std::size_t kFlashType = 35;
inline constexpr std::size_t kFlashId = 36;
inline constexpr std::size_t kFlashIdSize = 6;
inline constexpr std::size_t kFlashPECycle = 42;
inline constexpr std::size_t kTotalVBCountWithHash = 46;
inline constexpr std::size_t kInitialBadBlockCount = 50;
inline constexpr std::size_t kLaterBadBlockCount = 52;
inline constexpr std::size_t kSpareBlockCount = 54;
inline constexpr std::size_t kECCNumber = 56;
inline constexpr std::size_t kTotalEraseCount = 57;
inline constexpr std::size_t kAbnormalShutDownCount = 61;
inline constexpr std::size_t kPowerCycleCount = 65;
inline constexpr std::size_t kTotalCECount = 71;
inline constexpr std::size_t kPlanesPerVPage = 72;
inline constexpr std::size_t kMPVersion = 74;
inline constexpr std::size_t kTotalVBCountOfFlash = 78;
inline constexpr std::size_t kVBGapOffset = 82;
inline constexpr std::size_t kVBGapNumber = 84;
inline constexpr std::size_t kSdCid = 95;
inline constexpr std::size_t kSdCsd = 111;  // 14 bytes, then CSD bytes 14 and 15 at 125 and 126
inline constexpr std::size_t kSdScr = 127;
inline constexpr std::size_t kMinEraseCnt = 140;
inline constexpr std::size_t kMaxEraseCnt = 142;
inline constexpr std::size_t kEraseCountOffset = 144;
inline constexpr std::size_t kClientMark = 152;
inline constexpr std::size_t kWPStatus = 508;
inline constexpr std::size_t kHeaderVersion = 510;
}  // namespace header_offset

// Host-order reads from a converted image; fields may start at odd offsets.
inline std::uint16_t ImageU16(const std::uint8_t* image, std::size_t offset) {
    std::uint16_t value;
    std::memcpy(&value, image + offset, sizeof value);
    return value;
}
inline std::uint32_t ImageU32(const std::uint8_t* image, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, image + offset, sizeof value);
    return value;
}

class CSmartInfoHeader {
public:
    // Copies 512 raw bytes and converts them; nothing is validated, any bytes are safe.
    explicit CSmartInfoHeader(const std::uint8_t* raw);

    const std::uint8_t* Image() const { return image_.data(); }
    const HeaderImage& ImageArray() const { return image_; }
    // True when the record starts with 'S', 'I', '0'.
    bool HasSignature() const;

private:
    HeaderImage image_;
};

}  // namespace carvisk
