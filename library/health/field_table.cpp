/*
 * Turns a 512-byte block into a reading by walking a field table and, for each entry, picking a
 * reader by encoding. Numbers are read raw, scaled and checked against the entry's range before
 * they are stored; text must be printable, and byte strings are simply formatted. The entry's
 * common tag then decides whether the value fills a shared member of the reading or is appended to
 * the family's own fields. The readers trust offset and width, so a table must have been checked
 * against the block size beforehand.
 */
#include "library/health/field_table.h"

#include <cstdio>

namespace carvisk::health {
namespace {

// Returns the unscaled number. Widths up to 8 fit the 64-bit result; a wider number would lose its
// top bytes in the shifts.
std::uint64_t ReadNumber(std::span<const std::uint8_t, kBlockSize> block, const FieldSpec& field) {
    std::uint64_t value = 0;
    switch (field.encoding) {
        case Encoding::BigEndian:
            for (std::size_t i = 0; i < field.width; ++i) value = (value << 8) | block[field.offset + i];
            break;
        case Encoding::LittleEndian:
            // Starts at the last byte, the most significant one, so the same shift works: 64 00 00
            // 00 gives 100. The decrement inside the condition lets the unsigned index stop after
            // 0 without wrapping into the body.
            for (std::size_t i = field.width; i-- > 0;) value = (value << 8) | block[field.offset + i];
            break;
        case Encoding::SplitBigEndian:
            // The halves lie apart: with 00 01 at highOffset and 86 A0 at offset the value is
            // 0x000186A0, or 100000. Widening before the shift keeps the top byte out of the sign
            // bit of an int.
            value = (std::uint64_t{block[field.highOffset]} << 24) |
                    (std::uint64_t{block[field.highOffset + 1]} << 16) | (std::uint64_t{block[field.offset]} << 8) |
                    block[field.offset + 1];
            break;
        case Encoding::ByteSum:
            // Adds without shifting, so 32 bytes give at most 32 * 255 = 8160.
            for (std::size_t i = 0; i < field.width; ++i) value += block[field.offset + i];
            break;
        default:
            break;
    }
    return value;
}

bool IsPadding(std::uint8_t byte) { return byte == 0x00 || byte == 0x20 || byte == 0xFF; }

// The text without its padding, or nothing when a byte is not printable ASCII.
std::optional<std::string> ReadText(std::span<const std::uint8_t, kBlockSize> block, const FieldSpec& field) {
    // Only trailing padding is dropped. A space inside the text stays, while a NUL or 0xFF inside
    // it fails the check below. A field that is all padding gives an empty string, which is not an
    // error.
    std::size_t end = field.width;
    while (end > 0 && IsPadding(block[field.offset + end - 1])) --end;
    std::string text;
    for (std::size_t i = 0; i < end; ++i) {
        const std::uint8_t byte = block[field.offset + i];
        if (byte < 0x20 || byte > 0x7E) return std::nullopt;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

std::string ReadBytesText(std::span<const std::uint8_t, kBlockSize> block, const FieldSpec& field) {
    std::string text;
    // Large enough for the longest part, ".255" and its NUL.
    char part[8];
    for (std::size_t i = 0; i < field.width; ++i) {
        const std::uint8_t byte = block[field.offset + i];
        // Bytes 1 and 12 become "1.12" in dotted form and "010c" in hex; the first byte gets no
        // leading dot.
        if (field.encoding == Encoding::DottedBytes) {
            std::snprintf(part, sizeof part, i == 0 ? "%u" : ".%u", static_cast<unsigned>(byte));
        } else {
            std::snprintf(part, sizeof part, "%02x", static_cast<unsigned>(byte));
        }
        text += part;
    }
    return text;
}

void SetText(HealthReading& reading, const FieldSpec& field, std::string text) {
    if (field.common == Common::Firmware) {
        reading.firmware = std::move(text);
    } else if (field.common == Common::Product) {
        reading.product = std::move(text);
    } else {
        reading.familyFields.push_back({std::string(field.name), std::move(text), std::string(field.unit)});
    }
}

// Percentages store the scaled value, counts the raw one, so an entry that fills a common count
// must keep a scale of 1.
void SetNumber(HealthReading& reading, const FieldSpec& field, std::uint64_t raw, double scaled) {
    switch (field.common) {
        case Common::LifeUsedPercent:
            reading.lifeUsedPercent = scaled;
            return;
        case Common::LifeRemainingPercent:
            reading.lifeRemainingPercent = scaled;
            return;
        case Common::SpareBlocks:
            reading.spareBlocks = raw;
            return;
        case Common::InitialBadBlocks:
            reading.initialBadBlocks = raw;
            return;
        case Common::LaterBadBlocks:
            reading.laterBadBlocks = raw;
            return;
        case Common::EraseCountMin:
            reading.eraseCountMin = raw;
            return;
        case Common::EraseCountAverage:
            reading.eraseCountAverage = raw;
            return;
        case Common::EraseCountMax:
            reading.eraseCountMax = raw;
            return;
        case Common::EraseCountTotal:
            reading.eraseCountTotal = raw;
            return;
        case Common::PowerCycles:
            reading.powerCycles = raw;
            return;
        case Common::AbnormalPowerLosses:
            reading.abnormalPowerLosses = raw;
            return;
        default:
            break;
    }
    FamilyField own{std::string(field.name), raw, std::string(field.unit)};
    // Without a scale the integer is kept, since a double could not hold every 64-bit count
    // exactly.
    if (field.scale != 1.0) own.value = scaled;
    reading.familyFields.push_back(std::move(own));
}

}  // namespace

std::string DecodeFields(std::span<const FieldSpec> table, std::span<const std::uint8_t, kBlockSize> block,
                         HealthReading& reading) {
    for (const FieldSpec& field : table) {
        switch (field.encoding) {
            case Encoding::Text: {
                std::optional<std::string> text = ReadText(block, field);
                if (!text) return std::string(field.name) + " is not text";
                // An all-padding field leaves the reading as it was, so a missing text is not
                // reported as an empty one.
                if (!text->empty()) SetText(reading, field, std::move(*text));
                break;
            }
            case Encoding::DottedBytes:
            case Encoding::HexBytes:
                SetText(reading, field, ReadBytesText(block, field));
                break;
            default: {
                const std::uint64_t raw = ReadNumber(block, field);
                const double scaled = static_cast<double>(raw) * field.scale;
                // Checked after scaling, in the unit of the table: a raw 10000 at scale 0.01 is
                // 100 and passes a maximum of 100, while 10001 gives 100.01 and stops the
                // decoding.
                if (scaled < field.min || scaled > field.max) {
                    char why[160];
                    // The name is a view with no promised terminator, hence the explicit length;
                    // an overlong message is cut to the buffer.
                    std::snprintf(why, sizeof why, "%.*s is %.15g, outside %.15g to %.15g",
                                  static_cast<int>(field.name.size()), field.name.data(), scaled, field.min, field.max);
                    return why;
                }
                SetNumber(reading, field, raw, scaled);
            }
        }
    }
    return {};
}

}  // namespace carvisk::health
