// Card and reader data are big-endian: conversions between host order and big-endian order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace carvisk {

constexpr std::uint16_t ToBigEndian16(std::uint16_t value) {
    if constexpr (std::endian::native == std::endian::big) return value;
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

constexpr std::uint32_t ToBigEndian32(std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::big) return value;
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

// Converts count 16-bit values in place.
inline void ToBigEndian16(std::uint16_t* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) values[i] = ToBigEndian16(values[i]);
}

}  // namespace carvisk

namespace carvisk {

// Big-endian numbers inside byte buffers (card sectors, command blocks); no alignment needed.
constexpr std::uint16_t ReadBigEndian16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}
constexpr std::uint32_t ReadBigEndian32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}
constexpr void WriteBigEndian16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}
constexpr void WriteBigEndian32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
// Reverses `width` bytes in place: big-endian to host order on a little-endian host and back.
constexpr void ReverseBytes(std::uint8_t* at, std::size_t width) {
    for (std::size_t i = 0; i < width / 2; ++i) {
        const std::uint8_t t = at[i];
        at[i] = at[width - 1 - i];
        at[width - 1 - i] = t;
    }
}

}  // namespace carvisk
