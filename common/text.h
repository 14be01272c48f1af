// Text and number helpers: narrow/wide conversion in the system code page and number formatting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace carvisk {

// System narrow text (ANSI code page on Windows, UTF-8 on Linux) to UTF-16 and back. Text ends at
// its first NUL; text that does not convert gives an empty result.
std::wstring NarrowToWide(std::string_view narrow);
std::string WideToNarrow(std::wstring_view wide);

// Signed decimal without leading zeros or blanks: IntToText(v) narrow, IntToText<wchar_t>(v) wide.
template <typename Char = char>
std::basic_string<Char> IntToText(std::int32_t value);

// Unsigned decimal of a 64-bit value.
std::wstring UInt64ToText(std::uint64_t value);

// Upper-case hexadecimal, padded with "0" to at least `width` digits (the width is a minimum):
// HexText(v, w) narrow, HexText<wchar_t>(v, w) wide.
template <typename Char = char>
std::basic_string<Char> HexText(std::uint32_t value, int width);

// Local date and time in plain decimals. Form 0 (for file names): "2024_5_7_9_3_0"; any other
// form: "2024/5/7  9:3:0".
std::wstring DateTimeText(int form);
std::wstring DateTimeText(int form, const platform::LocalTime& time);

extern template std::string IntToText<char>(std::int32_t);
extern template std::wstring IntToText<wchar_t>(std::int32_t);
extern template std::string HexText<char>(std::uint32_t, int);
extern template std::wstring HexText<wchar_t>(std::uint32_t, int);

}  // namespace carvisk
