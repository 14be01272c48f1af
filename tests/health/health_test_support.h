// Hand-made health blocks and records for the decoder tests: a block is the bytes the layout facts
// put at their offsets, nothing else.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "library/health/hex_text.h"
#include "library/health/raw_record.h"

namespace carvisk::health::test {

// One fact of a layout: a number at an offset (big- or little-endian), a text, or a run of equal bytes.
struct Put {
    enum Kind : std::uint8_t { kBig, kLittle, kText, kRun } kind;
    std::uint16_t offset;
    std::uint16_t width;
    std::uint64_t value;
    std::string_view text;
};
inline Put Be(std::uint16_t offset, std::uint16_t width, std::uint64_t value) {
    return {Put::kBig, offset, width, value, {}};
}
inline Put Le(std::uint16_t offset, std::uint16_t width, std::uint64_t value) {
    return {Put::kLittle, offset, width, value, {}};
}
inline Put Txt(std::uint16_t offset, std::string_view text) {
    return {Put::kText, offset, static_cast<std::uint16_t>(text.size()), 0, text};
}
inline Put Run(std::uint16_t offset, std::uint16_t count, std::uint8_t value) {
    return {Put::kRun, offset, count, value, {}};
}

inline DataBlock MakeBlock(const std::vector<Put>& puts, std::uint8_t fill = 0x00) {
    DataBlock block;
    block.fill(fill);
    for (const Put& put : puts) {
        for (std::size_t i = 0; i < put.width; ++i) {
            std::uint8_t& at = block[put.offset + i];
            switch (put.kind) {
                case Put::kBig:
                    at = static_cast<std::uint8_t>(put.value >> (8 * (put.width - 1 - i)));
                    break;
                case Put::kLittle:
                    at = static_cast<std::uint8_t>(put.value >> (8 * i));
                    break;
                case Put::kText:
                    at = static_cast<std::uint8_t>(put.text[i]);
                    break;
                case Put::kRun:
                    at = static_cast<std::uint8_t>(put.value);
                    break;
            }
        }
    }
    return block;
}

// A real SD card's CID ("TM" "SA16G") with its serial number and CRC, the manufacturer ID replaced.
inline RegisterBytes CidOf(std::uint8_t manufacturerId) {
    RegisterBytes cid{};
    DecodeHex("02544d534131364743001af44c0129e9", cid);
    cid[0] = manufacturerId;
    return cid;
}

// A real 16 GB SD card's CSD (version 2.0): 30,228,480 sectors.
inline RegisterBytes Csd16GB() {
    RegisterBytes csd{};
    DecodeHex("400e00325b590000734f7f800a40001b", csd);
    return csd;
}

inline RawRecord RecordOf(std::uint8_t manufacturerId, std::uint32_t arg, const DataBlock& data) {
    RawRecord record;
    record.cid = CidOf(manufacturerId);
    record.csd = Csd16GB();
    record.genCmd.push_back({arg, data});
    return record;
}

}  // namespace carvisk::health::test
