// UTF-8 as bytes, the same on every system, kept once: the encoder, the checking decoder and the
// conversions to and from UTF-16 behind the Linux system text, the CLI's JSON and its configuration
// sources.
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

// Well-formed UTF-8 to UTF-16 code units; false at the first malformed sequence (see Decode).
bool ToUtf16Strict(std::string_view text, std::wstring& out);
// UTF-16 code units to UTF-8; false for an unpaired surrogate or a unit past 0xFFFF.
bool FromUtf16Strict(std::wstring_view wide, std::string& out);
// UTF-8 of wide text (UTF-16 code units on Windows, code points elsewhere) that never fails: unpaired
// surrogates and values past U+10FFFF become U+FFFD.
std::string FromUtf16Replacing(std::wstring_view wide);

}  // namespace carvisk::platform::utf8
