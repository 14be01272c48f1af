// Narrow text on Linux is UTF-8; wide text holds UTF-16 code units in (32-bit) wchar_t.
#include "platform/linux/native_services.h"
#include "platform/utf8.h"

namespace carvisk::platform {

std::wstring NarrowToUtf16(std::string_view narrow) {
    std::wstring out;
    out.reserve(narrow.size());
    std::size_t i = 0;
    while (i < narrow.size()) {
        char32_t cp = 0;
        const std::size_t length = utf8::Decode(narrow, i, cp);
        if (length == 0) return {};
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
        i += length;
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
            utf8::Append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else {
            utf8::Append(out, unit);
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
