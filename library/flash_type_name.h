// The flash type name of an acquisition: looked up by flash ID in the configuration file and
// adjusted for high-endurance parts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace carvisk {

// The endurance rules on a configured name (empty when none). FlashType 1 rated for 20000 cycles or
// more renames "...MLC..." to "sMLC" (maker 0x45) or "pSLC" (maker 0x98) and never falls back to
// "Unknown"; FlashType 2 rated for 30000 or more gets " sTLC"; otherwise an empty name is "Unknown".
std::wstring AdjustFlashTypeName(std::wstring name, std::uint8_t flashType, std::uint32_t peCycle,
                                 std::uint8_t makerCode);

// Reads the [Flash Type Name] entry for the six flash ID bytes from the scrambled configuration at
// `configPath`, then applies the endurance rules. Raises CError (-1) "Can't find config file" when
// no file is there; any other problem with the file counts as no configured name.
std::wstring FlashTypeName(platform::FileService& files, const std::uint8_t* flashId, std::uint8_t flashType,
                           std::uint32_t peCycle, const std::wstring& configPath);

}  // namespace carvisk
