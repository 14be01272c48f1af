// Conversions between the text forms of a configuration file: the plain source an integrator edits
// (UTF-8 with or without BOM, or UTF-16LE with FF FE) and the scrambled UTF-16LE file the library reads.
// Pure functions on bytes and text, so the build's host encoder can share them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace carvisk::cli {

using Bytes = std::vector<unsigned char>;

// UTF-16 code units of the source text; raises CError when the bytes are neither well-formed UTF-8
// nor UTF-16LE with a byte-order mark. `name` is used in the message.
std::wstring DecodeSourceText(const Bytes& bytes, const std::wstring& name);

// FF FE followed by the scrambled code units, little-endian.
Bytes EncodeScrambledFile(std::wstring text, std::uint32_t seed);

}  // namespace carvisk::cli
