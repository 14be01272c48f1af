// A family's health block written down as a table: every field's name, offset, width, byte order,
// unit and plausible range, and which common value it fills. One decoder walks any table, so a
// family is its table and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "library/health/health_reading.h"

namespace carvisk::health {

inline constexpr std::size_t kBlockSize = 512;

enum class Encoding : std::uint8_t {
    BigEndian,       // unsigned number, most significant byte first
    LittleEndian,    // unsigned number, least significant byte first
    SplitBigEndian,  // 32-bit number: low 16 bits at offset, high 16 bits at highOffset (both big-endian)
    ByteSum,         // sum of `width` single-byte counts (one per die)
    Text,            // ASCII, padded with NUL, space or 0xFF
    DottedBytes,     // each byte as a decimal number, joined by '.' (a version)
    HexBytes,        // raw bytes shown as hex (flash IDs, markers)
};

// Which common value a field fills; None keeps it under the family's own name.
enum class Common : std::uint8_t {
    None,
    LifeUsedPercent,
    LifeRemainingPercent,
    SpareBlocks,
    InitialBadBlocks,
    LaterBadBlocks,
    EraseCountMin,
    EraseCountAverage,
    EraseCountMax,
    EraseCountTotal,
    PowerCycles,
    AbnormalPowerLosses,
    Firmware,
    Product,
};

struct FieldSpec {
    std::string_view name;
    std::uint16_t offset;
    std::uint16_t width;
    Encoding encoding;
    std::string_view unit;
    double scale;  // the value is the raw number times this (a percentage in 1/100 steps: 0.01)
    double min;    // plausible range of the scaled value; numbers only
    double max;
    Common common;
    std::uint16_t highOffset;  // SplitBigEndian only
};

// Table entries, so that a family's table reads as one line per field.
constexpr FieldSpec NumberAt(std::string_view name, std::uint16_t offset, std::uint16_t width, Encoding encoding,
                             std::string_view unit, double max, Common common = Common::None, double scale = 1.0) {
    return {name, offset, width, encoding, unit, scale, 0.0, max, common, 0};
}
constexpr FieldSpec SplitAt(std::string_view name, std::uint16_t lowOffset, std::uint16_t highOffset, Common common) {
    return {name, lowOffset, 2, Encoding::SplitBigEndian, "cycles", 1.0, 0.0, 4294967295.0, common, highOffset};
}
constexpr FieldSpec TextAt(std::string_view name, std::uint16_t offset, std::uint16_t width,
                           Common common = Common::None) {
    return {name, offset, width, Encoding::Text, "", 1.0, 0.0, 0.0, common, 0};
}
constexpr FieldSpec BytesAt(std::string_view name, std::uint16_t offset, std::uint16_t width,
                            Encoding encoding = Encoding::HexBytes, Common common = Common::None) {
    return {name, offset, width, encoding, "", 1.0, 0.0, 0.0, common, 0};
}

// Largest values of the usual widths, for tables whose only bound is the width itself.
inline constexpr double kMax8 = 255.0;
inline constexpr double kMax16 = 65535.0;
inline constexpr double kMax32 = 4294967295.0;

// Decodes every field of `table` from `block` into `reading`. On the first field that is out of its
// range or not text, returns why (the field's name and value) and leaves `reading` partly filled.
// An empty result means every field was plausible on its own.
std::string DecodeFields(std::span<const FieldSpec> table, std::span<const std::uint8_t, kBlockSize> block,
                         HealthReading& reading);

}  // namespace carvisk::health
