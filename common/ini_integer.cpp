/*
 * Turns configuration text into a 32-bit integer. The base is settled first, from the untrimmed
 * text; blanks and a sign are then skipped, and one digit loop serves both bases under a limit its
 * caller passes in. A number beyond the limit and a missing digit both end in an empty result.
 */
#include "common/ini_integer.h"

namespace carvisk {
namespace {

bool IsStreamSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

int DigitValue(wchar_t c, unsigned base) {
    int v = -1;
    if (c >= L'0' && c <= L'9') v = c - L'0';
    else if (c >= L'a' && c <= L'f') v = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') v = c - L'A' + 10;
    // The letters get a value whatever the base, so this check is what stops a decimal number at
    // them: 'b' gives 11, which is not below 10.
    return (v >= 0 && static_cast<unsigned>(v) < base) ? v : -1;
}

// Accumulates digits from `pos`; false when there are none or the value exceeds `limit`.
bool ReadDigits(std::wstring_view text, std::size_t pos, unsigned base, std::uint64_t limit, std::uint64_t& value) {
    value = 0;
    bool any = false;
    for (; pos < text.size(); ++pos) {
        const int d = DigitValue(text[pos], base);
        if (d < 0) break;
        any = true;
        value = value * base + static_cast<unsigned>(d);
        // Tested after each digit, so no overflow can hide: with limits up to 0xFFFFFFFF, value *
        // 16 + 15 still fits 64 bits.
        if (value > limit) return false;
    }
    return any;
}

}  // namespace

std::optional<std::int32_t> ReadIniInteger(std::wstring_view text) {
    // Index 1 is tested before blanks are skipped, so " 0x10" is read as decimal and gives 0.
    const bool hex = text.size() >= 2 && (text[1] == L'x' || text[1] == L'X');
    std::size_t pos = 0;
    while (pos < text.size() && IsStreamSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-')) {
        negative = text[pos] == L'-';
        ++pos;
    }
    std::uint64_t magnitude = 0;
    if (hex) {
        // "0x" is a prefix only when a hex digit follows; otherwise the "0" alone is the number.
        if (pos + 2 < text.size() && text[pos] == L'0' && (text[pos + 1] == L'x' || text[pos + 1] == L'X') &&
            DigitValue(text[pos + 2], 16) >= 0) {
            pos += 2;
        }
        if (!ReadDigits(text, pos, 16, 0xFFFFFFFFull, magnitude)) return std::nullopt;
        // Unsigned extraction accepts a minus sign and negates modulo 2^32.
        const std::uint32_t bits = negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(magnitude))
                                            : static_cast<std::uint32_t>(magnitude);
        return static_cast<std::int32_t>(bits);
    }
    // The negative side reaches one further: "-2147483648" is read, "2147483648" is refused.
    const std::uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    if (!ReadDigits(text, pos, 10, limit, magnitude)) return std::nullopt;
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(value);
}

}  // namespace carvisk
