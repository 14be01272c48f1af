// Text to integer for the desktop tool's own fields: the configuration integer rules, but failures
// are message-only errors (code -1) rather than configuration errors.
#pragma once

#include <cstdint>
#include <string>

namespace carvisk {

// Raises CError (code -1) with "[ Error] : Cann't convert empty string to integer." for empty text
// and "[Error] : Cann't convert \"<text>\" to integer." when no number can be read.
std::int32_t TextToInt(const std::wstring& text);

}  // namespace carvisk
