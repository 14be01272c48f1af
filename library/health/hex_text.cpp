/*
 * Converts between bytes and hex text for record files and arguments. Both parsers go through
 * DigitValue, whose -1 marks a character that is no hex digit.
 */
#include "library/health/hex_text.h"

#include <cstdio>

namespace carvisk::health {
namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string EncodeHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // High digit first: 0xA5 becomes "a5".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

bool DecodeHex(std::string_view text, std::span<std::uint8_t> out) {
    if (text.size() != out.size() * 2) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = DigitValue(text[2 * i]);
        const int low = DigitValue(text[2 * i + 1]);
        // A bad digit found midway leaves the bytes before it already written, so callers must
        // drop `out` on false.
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<std::uint8_t>((high << 4) | low);
    }
    return true;
}

std::optional<std::uint32_t> ParseArgument(std::string_view text) {
    // Length 3 to 10 means 1 to 8 digits after the prefix, so the shifts below cannot push a digit
    // out of 32 bits.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text.substr(2)) {
        const int digit = DigitValue(c);
        if (digit < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::string FormatArgument(std::uint32_t arg) {
    char text[12];
    // Padded to eight digits: 0x1f is written "0x0000001F", ten characters and the terminator.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(arg));
    return text;
}

}  // namespace carvisk::health
