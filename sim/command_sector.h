// The firmware's check of what the host writes: special-mode command sectors at LBA 0 and, in
// mode 3, the file exchange's request sector.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace carvisk::sim {

enum class CommandKind { None, Enter2, Enter3, Exit };

// The 8 key bytes as the host sends them: the first 8 characters, zero-padded.
std::array<std::uint8_t, 8> KeyBytes(const std::string& entryKey);

// Recognises an enter sector (key at 0..7, reversed key at 248..255) or an exit sector (the other
// way round, no mode marker); both need byte 256 = 2 and the two fixed markers. Anything else,
// including a sector for another key, is None.
CommandKind ParseCommandSector(const std::uint8_t* sector, const std::array<std::uint8_t, 8>& key);

struct FileRequest {
    std::uint16_t windowUnit = 0;  // c: the answer window is 2c sectors
    int kind = 0;                  // 0 to 3
};

// A request sector: key at 256..263, 0 at 264..265, c (1..1024) at 266..267 and a request code
// (0, 0x101, 0x102, 0x103) at 268..271, both big-endian.
std::optional<FileRequest> ParseRequestSector(const std::uint8_t* sector, const std::array<std::uint8_t, 8>& key);

}  // namespace carvisk::sim
