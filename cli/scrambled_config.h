// Telling a scrambled configuration file from other bytes before its text is shown: `config decode`
// on a file that is not one must say so, not print what unscrambling noise gives.
#pragma once

#include <cstdint>
#include <string>

#include "cli/config_text.h"

namespace carvisk::cli {

// The text of the scrambled configuration `bytes`, or CError (code -1) naming `name` and what is
// wrong. A configuration is what `config encode` writes: FF FE, whole UTF-16 units, and text that,
// unscrambled, holds no control characters but tab, CR and LF, parses as the library parses it and
// has at least one section.
std::wstring UnscrambleConfigFile(const Bytes& bytes, std::uint32_t seed, const std::wstring& name);

}  // namespace carvisk::cli
