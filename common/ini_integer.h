// Integer reading of configuration values, shared by CIniFile::GetInt and TextToInt.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace carvisk {

// Reads a number the way a formatted stream extraction does: leading white space is skipped; when
// the second character of `text` is 'x' or 'X' the number is an unsigned 32-bit hexadecimal value
// (optional 0x/0X prefix) returned as its bit pattern, otherwise a signed 32-bit decimal value with
// an optional sign. Characters after the number are ignored. Empty when no number can be read or
// it is out of range.
std::optional<std::int32_t> ReadIniInteger(std::wstring_view text);

}  // namespace carvisk
