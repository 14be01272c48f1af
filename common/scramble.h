// Reversible scrambling of configuration text: the low four bits of every UTF-16 code unit are
// mixed with a Mersenne Twister stream, so the file is not readable as plain text on the card host.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace carvisk {

// One output of `generator` mapped onto [lo, hi]: lo + trunc(x / 2^32 * (hi - lo + 1)).
std::int32_t RandomInRange(std::mt19937& generator, std::int32_t lo, std::int32_t hi);

// Scrambles (or, applied again with the same seed, unscrambles) `text` in place. CR and LF stay as
// they are and draw nothing, so line structure survives and both directions stay in step.
void ScrambleText(std::wstring& text, std::uint32_t seed);

}  // namespace carvisk
