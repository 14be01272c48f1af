// Byte-level helpers of the emulator tests: command sectors written out by hand from the layout
// tables, and SCSI requests through a simulated volume.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <carvisk/protocol_constants.h>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/sim_backend.h"
#include "sim/world.h"

namespace carvisk::simtest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr char kKey[] = "KDSMART3";

// Enter sector: key at 0..7, reversed at 248..255, 2 at 256, markers at 257 and 504, the mode
// marker at 268 for mode 3. Exit sector: the key fields swapped, no mode marker.
inline Bytes CommandSector(bool enter, int mode, const std::string& key = kKey) {
    Bytes s(512, 0);
    std::uint8_t k[8] = {};
    std::memcpy(k, key.data(), std::min<std::size_t>(8, key.size()));
    for (int i = 0; i < 8; ++i) {
        s[(enter ? 0 : 248) + i] = k[i];
        s[(enter ? 255 : 7) - i] = k[i];
    }
    s[256] = 2;
    std::memcpy(&s[257], protocol::kCommandMarker1.data(), 7);
    std::memcpy(&s[504], protocol::kCommandMarker2.data(), 8);
    if (enter && mode == 3) std::memcpy(&s[268], protocol::kModeMarker.data(), 4);
    return s;
}

// File exchange request sector: key at 256, c at 266 and the request code at 268, big-endian.
inline Bytes RequestSector(std::uint16_t c, std::uint32_t code, const std::string& key = kKey) {
    Bytes s(512, 0);
    std::memcpy(&s[256], key.data(), std::min<std::size_t>(8, key.size()));
    s[266] = static_cast<std::uint8_t>(c >> 8);
    s[267] = static_cast<std::uint8_t>(c);
    s[268] = static_cast<std::uint8_t>(code >> 24);
    s[269] = static_cast<std::uint8_t>(code >> 16);
    s[270] = static_cast<std::uint8_t>(code >> 8);
    s[271] = static_cast<std::uint8_t>(code);
    return s;
}

inline std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// A backend over a world given as JSON text.
struct SimWorld {
    explicit SimWorld(const std::string& json)
        : backend(platform::MakeSimBackendForWorld(sim::LoadWorldText(json, ""))),
          world(platform::SimWorldOf(*backend)) {}
    std::unique_ptr<platform::Backend> backend;
    std::shared_ptr<sim::World> world;
};

// READ(10) / WRITE(10) of whole sectors through an opened volume.
inline platform::ScsiRequest Rw10(bool write, std::uint32_t lba, std::uint16_t count, std::uint8_t* buffer) {
    platform::ScsiRequest r;
    r.cdb[0] = write ? 0x2A : 0x28;
    r.cdb[2] = static_cast<std::uint8_t>(lba >> 24);
    r.cdb[3] = static_cast<std::uint8_t>(lba >> 16);
    r.cdb[4] = static_cast<std::uint8_t>(lba >> 8);
    r.cdb[5] = static_cast<std::uint8_t>(lba);
    r.cdb[7] = static_cast<std::uint8_t>(count >> 8);
    r.cdb[8] = static_cast<std::uint8_t>(count);
    r.cdbLength = 10;
    r.direction = write ? platform::ScsiDirection::Out : platform::ScsiDirection::In;
    r.buffer = buffer;
    r.transferLength = count * 512u;
    r.timeoutSeconds = 6;
    return r;
}

inline Bytes ReadSector(platform::Volume& v, std::uint32_t lba) {
    Bytes b(512, 0xCC);
    auto r = Rw10(false, lba, 1, b.data());
    EXPECT_EQ(v.SendScsi(r), platform::Status::Ok);
    EXPECT_EQ(r.scsiStatus, 0);
    return b;
}

inline void WriteSector(platform::Volume& v, std::uint32_t lba, Bytes b) {
    auto r = Rw10(true, lba, 1, b.data());
    EXPECT_EQ(v.SendScsi(r), platform::Status::Ok);
    EXPECT_EQ(r.scsiStatus, 0);
}

}  // namespace carvisk::simtest
