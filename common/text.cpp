/*
 * Converts text between narrow and wide and formats numbers and times. The number functions write
 * ASCII digits into a stack buffer and widen them through FromAscii, so one body serves both
 * character types. DateTimeText builds on IntToText, which is why its fields carry no leading
 * zeros.
 */
#include "common/text.h"

#include <algorithm>
#include <charconv>

namespace carvisk {
namespace {

// Number digits are ASCII, so widening is a plain copy.
template <typename Char>
std::basic_string<Char> FromAscii(const char* first, const char* last) {
    return std::basic_string<Char>(first, last);
}

}  // namespace

std::wstring NarrowToWide(std::string_view narrow) {
    // Without a NUL, find gives npos and substr keeps the whole text.
    return platform::SystemTextToUtf16(narrow.substr(0, narrow.find('\0')));
}

std::string WideToNarrow(std::wstring_view wide) {
    return platform::Utf16ToSystemText(wide.substr(0, wide.find(L'\0')));
}

template <typename Char>
std::basic_string<Char> IntToText(std::int32_t value) {
    // The longest value, "-2147483648", takes 11 characters, so to_chars cannot run out of room
    // and its error code needs no test.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return FromAscii<Char>(digits, result.ptr);
}

std::wstring UInt64ToText(std::uint64_t value) {
    // The largest 64-bit value has 20 digits.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return FromAscii<wchar_t>(digits, result.ptr);
}

template <typename Char>
std::basic_string<Char> HexText(std::uint32_t value, int width) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    std::transform(digits, result.ptr, digits, [](char c) { return c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c; });
    std::basic_string<Char> text = FromAscii<Char>(digits, result.ptr);
    // HexText(0x1A, 4) gives "001A"; 0x12345 at width 4 keeps its five digits. A zero or negative
    // width adds nothing.
    if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), Char('0'));
    }
    return text;
}

std::wstring DateTimeText(int form) { return DateTimeText(form, platform::CurrentLocalTime()); }

std::wstring DateTimeText(int form, const platform::LocalTime& t) {
    auto n = [](int v) { return IntToText<wchar_t>(v); };
    if (form == 0) {
        return n(t.year) + L"_" + n(t.month) + L"_" + n(t.day) + L"_" + n(t.hour) + L"_" + n(t.minute) + L"_" +
               n(t.second);
    }
    return n(t.year) + L"/" + n(t.month) + L"/" + n(t.day) + L"  " + n(t.hour) + L":" + n(t.minute) + L":" +
           n(t.second);
}

// The template bodies exist only in this source, so another character type needs an instantiation
// here and a matching extern line in the header, or it will not link.
template std::string IntToText<char>(std::int32_t);
template std::wstring IntToText<wchar_t>(std::int32_t);
template std::string HexText<char>(std::uint32_t, int);
template std::wstring HexText<wchar_t>(std::uint32_t, int);

}  // namespace carvisk
