/*
 * Converts between UTF-8 bytes and UTF-16 text, with Append and Decode working on one code point
 * and the whole-string functions looping over them. The strict conversions stop at the first
 * malformed input and return false, leaving in `out` what was converted before it. The replacing
 * one carries on with U+FFFD instead. NextCodePoint feeds both directions out of wide text and
 * leaves it to its caller to deal with lone surrogates.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace carvisk::platform::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point at wide[i], a surrogate pair joined (i then steps over its second half); an unpaired
// surrogate comes back as itself.
char32_t NextCodePoint(std::wstring_view wide, std::size_t& i) {
    const auto unit = static_cast<char32_t>(wide[i]);
    if (IsHighSurrogate(unit) && i + 1 < wide.size()) {
        const auto low = static_cast<char32_t>(wide[i + 1]);
        if (IsLowSurrogate(low)) {
            ++i;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;
}

}  // namespace

// Does not check `cp`: a surrogate would be written as three bytes, so callers filter first.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// `i` must be below text.size(), since the lead byte is read unchecked. After a return of 0, `cp`
// may hold a partial value and must not be used.
std::size_t Decode(std::string_view text, std::size_t i, char32_t& cp) {
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if ((lead & 0xE0u) == 0xC0u) {
        length = 2, cp = lead & 0x1Fu;
    } else if ((lead & 0xF0u) == 0xE0u) {
        length = 3, cp = lead & 0x0Fu;
    } else if ((lead & 0xF8u) == 0xF0u) {
        length = 4, cp = lead & 0x07u;
    } else {
        return 0;
    }
    // Written as a subtraction so that a sequence cut short by the end of the text is caught
    // before its missing bytes are read.
    if (text.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    // Indexed by sequence length, the smallest value that needs that many bytes. C0 80 decodes to
    // 0, below 0x80, and is refused as overlong.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool ToUtf16Strict(std::string_view text, std::wstring& out) {
    out.clear();
    // Enough for the whole result: a sequence never yields more units than it has bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = Decode(text, i, cp);
        if (length == 0) return false;
        if (cp >= 0x10000) {
            // The reverse of NextCodePoint: U+1F600 leaves 0xF600, split into D83D and DE00. The
            // pair is written even where wchar_t has 32 bits.
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
        i += length;
    }
    return true;
}

bool FromUtf16Strict(std::wstring_view wide, std::string& out) {
    out.clear();
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // Wide text of 32-bit units (Linux) can hold what no UTF-16 code unit is.
        if ((static_cast<std::uint32_t>(wide[i]) >> 16) != 0) return false;
        const char32_t cp = NextCodePoint(wide, i);
        // A pair has already been joined, so a surrogate seen here is unpaired.
        if (IsHighSurrogate(cp) || IsLowSurrogate(cp)) return false;
        Append(out, cp);
    }
    return true;
}

std::string FromUtf16Replacing(std::wstring_view wide) {
    std::string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char32_t cp = NextCodePoint(wide, i);
        Append(out, IsHighSurrogate(cp) || IsLowSurrogate(cp) || cp > 0x10FFFF ? kReplacement : cp);
    }
    return out;
}

}  // namespace carvisk::platform::utf8
