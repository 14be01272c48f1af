// UTF-8 as bytes, the same on every system: the encoder and the checking decoder behind the Linux
// text conversion and the CLI's JSON, kept once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace carvisk::platform::utf8 {

// Appends the UTF-8 bytes of `cp` (at most U+10FFFF).
void Append(std::string& out, char32_t cp);
// The length (1 to 4) of the well-formed sequence at text[i], its code point in `cp`; 0 for anything
// else: a stray or cut-short sequence, an overlong form, an encoded surrogate, a value past U+10FFFF.
std::size_t Decode(std::string_view text, std::size_t i, char32_t& cp);

}  // namespace carvisk::platform::utf8
