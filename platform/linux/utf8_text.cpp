// Narrow text on Linux is UTF-8; wide text holds UTF-16 code units in (32-bit) wchar_t.
#include "platform/linux/native_services.h"
#include "platform/utf8.h"

namespace carvisk::platform {

std::wstring SystemTextToUtf16(std::string_view narrow) {
    std::wstring out;
    return utf8::ToUtf16Strict(narrow, out) ? out : std::wstring();
}

std::string Utf16ToSystemText(std::wstring_view wide) {
    std::string out;
    return utf8::FromUtf16Strict(wide, out) ? out : std::string();
}

namespace native {

std::string PathToNative(const std::wstring& path) {
    if (path.find(L'\0') != std::wstring::npos) return {};
    return Utf16ToSystemText(path);
}

}  // namespace native
}  // namespace carvisk::platform
