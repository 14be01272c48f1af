// The SMART header record as the card sends it: a raw sector converted into a host-order image that
// keeps every field at its offset (the layout is in library/smart/header_record.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "library/smart/header_record.h"

namespace carvisk {

// Host-order reads by raw offset, for tests that check the conversion byte by byte.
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
    bool HasSignature() const { return HasHeaderSignature(image_.data()); }

private:
    HeaderImage image_;
};

}  // namespace carvisk
