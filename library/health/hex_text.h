// Hex text of register and block bytes in record files: two digits a byte, no separators.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace carvisk::health {

std::string EncodeHex(std::span<const std::uint8_t> bytes);

// Fills `out` from exactly 2 * out.size() hex digits (either case); false on any other text.
bool DecodeHex(std::string_view text, std::span<std::uint8_t> out);

// A GEN_CMD argument as written in records and on the command line: "0x" and 1 to 8 hex digits.
std::optional<std::uint32_t> ParseArgument(std::string_view text);
std::string FormatArgument(std::uint32_t arg);

}  // namespace carvisk::health
