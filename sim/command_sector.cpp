/*
 * Recognises the sectors a host writes to steer the card, purely from their bytes and with no
 * state kept between calls. Both parsers compare against the eight-byte array that KeyBytes makes
 * from the key text, and ParseCommandSector reads on from offset 504, so the caller must pass a
 * whole sector. A sector that fails one check is reported as None or as an empty optional, without
 * saying which check failed.
 */
#include "sim/command_sector.h"

#include <algorithm>
#include <cstring>

#include <carvisk/protocol_constants.h>

#include "sim/bytes.h"

namespace carvisk::sim {

std::array<std::uint8_t, 8> KeyBytes(const std::string& entryKey) {
    std::array<std::uint8_t, 8> key{};
    for (std::size_t i = 0; i < key.size() && i < entryKey.size(); ++i) key[i] = static_cast<std::uint8_t>(entryKey[i]);
    return key;
}

CommandKind ParseCommandSector(const std::uint8_t* s, const std::array<std::uint8_t, 8>& key) {
    using namespace carvisk::protocol;
    if (s[256] != 2) return CommandKind::None;
    if (!std::equal(kCommandMarker1.begin(), kCommandMarker1.end(), s + 257)) return CommandKind::None;
    if (!std::equal(kCommandMarker2.begin(), kCommandMarker2.end(), s + 504)) return CommandKind::None;
    // The key must stand at both ends, mirrored at the second: for key bytes 1 to 8, s[0] is 1,
    // s[248] is 8 and s[255] is 1.
    const bool keyFirst = std::equal(key.begin(), key.end(), s) && std::equal(key.rbegin(), key.rend(), s + 248);
    const bool keyReversed = std::equal(key.rbegin(), key.rend(), s) && std::equal(key.begin(), key.end(), s + 248);
    // Four zero bytes mean mode 2 or exit. Bytes that are neither zero nor the marker match no
    // case below, so the result is None even with the right key.
    const bool noMode = s[268] == 0 && s[269] == 0 && s[270] == 0 && s[271] == 0;
    const bool modeMarker = std::equal(kModeMarker.begin(), kModeMarker.end(), s + 268);
    // A key that reads the same both ways makes both sectors alike; the card then takes it as enter.
    if (keyFirst && noMode) return CommandKind::Enter2;
    if (keyFirst && modeMarker) return CommandKind::Enter3;
    if (keyReversed && noMode) return CommandKind::Exit;
    return CommandKind::None;
}

std::optional<FileRequest> ParseRequestSector(const std::uint8_t* s, const std::array<std::uint8_t, 8>& key) {
    if (!std::equal(key.begin(), key.end(), s + 256)) return std::nullopt;
    if (s[264] != 0 || s[265] != 0) return std::nullopt;
    const std::uint16_t c = GetBe16(s + 266);
    if (c == 0 || c > 1024) return std::nullopt;
    const std::uint32_t code = GetBe32(s + 268);
    FileRequest r;
    r.windowUnit = c;
    // The whole code must match: bytes 00 00 01 02 give kind 2, while a plain 2 or 0x104 is no
    // request.
    switch (code) {
        case 0: r.kind = 0; break;
        case 0x101: r.kind = 1; break;
        case 0x102: r.kind = 2; break;
        case 0x103: r.kind = 3; break;
        default: return std::nullopt;
    }
    return r;
}

}  // namespace carvisk::sim
