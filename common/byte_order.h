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
