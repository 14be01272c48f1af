/*
 * Alters the low four bits of text units with a seeded generator, one draw per unit changed.
 */
#include "common/scramble.h"

namespace carvisk {

std::int32_t RandomInRange(std::mt19937& generator, std::int32_t lo, std::int32_t hi) {
    const long double x = static_cast<long double>(generator());
    // Widened before subtracting, so a full 32-bit range cannot overflow.
    const long double span = static_cast<long double>(hi) - static_cast<long double>(lo) + 1.0L;
    const long double offset = x / 4294967296.0L * span;  // truncation toward zero below
    return static_cast<std::int32_t>(static_cast<long double>(lo) + static_cast<long double>(static_cast<std::int64_t>(offset)));
}

void ScrambleText(std::wstring& text, std::uint32_t seed) {
    std::mt19937 generator(seed);
    for (wchar_t& unit : text) {
        if (unit == L'\r' || unit == L'\n') continue;
        const auto r = static_cast<std::uint32_t>(RandomInRange(generator, 0, 255));
        const auto u = static_cast<std::uint32_t>(unit);
        // 0x41 with draw 0x36 gives 0x47; the same draw turns 0x47 back into 0x41.
        unit = static_cast<wchar_t>((u & ~0xFu) | ((u ^ r) & 0xFu));
    }
}

}  // namespace carvisk
