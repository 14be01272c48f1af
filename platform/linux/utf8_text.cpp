// Narrow text on Linux is UTF-8; wide text holds UTF-16 code units in (32-bit) wchar_t.
#include "platform/linux/native_services.h"

namespace carvisk::platform {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0u) == 0x80u; }

void AppendUtf8(std::string& out, char32_t cp) {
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

}  // namespace

std::wstring NarrowToUtf16(std::string_view narrow) {
    std::wstring out;
    out.reserve(narrow.size());
    std::size_t i = 0;
    while (i < narrow.size()) {
        const auto lead = static_cast<unsigned char>(narrow[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0u) == 0xC0u) {
            extra = 1, cp = lead & 0x1Fu, minimum = 0x80;
        } else if ((lead & 0xF0u) == 0xE0u) {
            extra = 2, cp = lead & 0x0Fu, minimum = 0x800;
        } else if ((lead & 0xF8u) == 0xF0u) {
            extra = 3, cp = lead & 0x07u, minimum = 0x10000;
        } else {
            return {};
        }
        if (narrow.size() - i - 1 < extra) return {};
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(narrow[i + k]);
            if (!IsContinuation(c)) return {};
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Overlong forms, encoded surrogates and values beyond Unicode are not UTF-8.
        if (cp < minimum || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {};
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
        i += extra + 1;
    }
    return out;
}

std::string Utf16ToNarrow(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(wide[i]);
        if (unit > 0xFFFF) return {};  // not a UTF-16 code unit
        if (unit >= 0xDC00 && unit <= 0xDFFF) return {};
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= wide.size()) return {};
            const auto low = static_cast<std::uint32_t>(wide[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF) return {};
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

namespace native {

std::string PathToNative(const std::wstring& path) {
    if (path.find(L'\0') != std::wstring::npos) return {};
    return Utf16ToNarrow(path);
}

}  // namespace native
}  // namespace carvisk::platform
