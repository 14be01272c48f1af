/*
 * Builds the CID, CSD and SCR register bytes of a simulated card from its capacity and identity
 * values. The capacity selects one of two CSD layouts and is rounded down to what C_SIZE can
 * express; the rounded value is returned for the caller to use. CID and CSD are sealed with a CRC
 * once their other bytes are final.
 */
#include "sim/card_registers.h"

#include <stdexcept>

namespace carvisk::sim {
namespace {

constexpr std::uint64_t kTwoGiB = 2ull << 30;
constexpr std::uint64_t kHighCapacityUnit = 512ull * 1024;  // CSD 2.0: (C_SIZE + 1) x 512 KiB

// Puts the CRC of the first 15 bytes in the upper seven bits of the last byte and sets the end
// bit. Any later change to the register needs a new seal.
void Seal(std::array<std::uint8_t, 16>& reg) { reg[15] = static_cast<std::uint8_t>((Crc7(reg.data(), 15) << 1) | 1); }

}  // namespace

// CRC-7 with polynomial x^7 + x^3 + 1, most significant bit first, starting from 0.
std::uint8_t Crc7(const std::uint8_t* data, std::size_t length) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t byte = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint8_t>(crc << 1);
            // After the shift, bit 7 holds the old top bit of the 7-bit remainder. It is left over
            // in crc, discarded by the next shift and masked off at the end.
            if (((byte ^ crc) & 0x80) != 0) crc ^= 0x09;
            byte = static_cast<std::uint8_t>(byte << 1);
        }
    }
    return static_cast<std::uint8_t>(crc & 0x7F);
}

CardRegisters MakeCardRegisters(std::uint64_t capacityBytes, const CidValues& v) {
    if (capacityBytes < kHighCapacityUnit || capacityBytes > (2ull << 40)) {
        throw std::invalid_argument("card capacity out of range");
    }
    CardRegisters r;

    auto& cid = r.cid;
    cid[0] = v.manufacturerId;
    // Short names are padded with spaces and longer ones cut.
    for (int i = 0; i < 2; ++i) cid[1 + i] = i < static_cast<int>(v.oemId.size()) ? static_cast<std::uint8_t>(v.oemId[i]) : ' ';
    for (int i = 0; i < 5; ++i) {
        cid[3 + i] = i < static_cast<int>(v.productName.size()) ? static_cast<std::uint8_t>(v.productName[i]) : ' ';
    }
    cid[8] = v.revision;
    cid[9] = static_cast<std::uint8_t>(v.serial >> 24);
    cid[10] = static_cast<std::uint8_t>(v.serial >> 16);
    cid[11] = static_cast<std::uint8_t>(v.serial >> 8);
    cid[12] = static_cast<std::uint8_t>(v.serial);
    // Years count from 2000 in eight bits, split over two bytes: June 2021 is 0x15 and 6, giving
    // 0x01 and 0x56. Earlier years become 0.
    const unsigned year = v.year >= 2000 ? static_cast<unsigned>(v.year - 2000) & 0xFFu : 0u;
    cid[13] = static_cast<std::uint8_t>(year >> 4);
    cid[14] = static_cast<std::uint8_t>(((year & 0x0F) << 4) | (v.month & 0x0F));
    Seal(cid);

    auto& csd = r.csd;
    // Exactly 2 GiB still takes the standard-capacity layout.
    if (capacityBytes > kTwoGiB) {
        r.highCapacity = true;
        const std::uint64_t cSize = capacityBytes / kHighCapacityUnit - 1;  // 22 bits: fits up to 2 TiB
        r.capacityBytes = (cSize + 1) * kHighCapacityUnit;
        csd = {0x40, 0x0E, 0x00, 0x32, 0x5B, 0x59, 0x00,
               static_cast<std::uint8_t>((cSize >> 16) & 0x3F), static_cast<std::uint8_t>(cSize >> 8),
               static_cast<std::uint8_t>(cSize), 0x7F, 0x80, 0x0A, 0x40, 0x00, 0x00};
    } else {
        // C_SIZE_MULT 7 (x512); the smallest READ_BL_LEN whose 12-bit C_SIZE reaches the capacity.
        unsigned blockLen = 9;
        while (capacityBytes / (512ull << blockLen) > 4096) ++blockLen;
        // For 2 GiB, blockLen 9 would need 8192 units, so it becomes 10: 4096 units of 512 KiB and
        // a C_SIZE of 4095.
        const std::uint64_t unit = 512ull << blockLen;
        const std::uint32_t cSize = static_cast<std::uint32_t>(capacityBytes / unit - 1);
        const unsigned mult = 7;
        r.capacityBytes = (std::uint64_t{cSize} + 1) * unit;
        csd = {0x00, 0x26, 0x00, 0x32, 0x5B, static_cast<std::uint8_t>(0x50 | blockLen),
               static_cast<std::uint8_t>(0x80 | ((cSize >> 10) & 0x03)), static_cast<std::uint8_t>(cSize >> 2),
               static_cast<std::uint8_t>(((cSize & 0x03) << 6) | (7 << 3) | 7),
               static_cast<std::uint8_t>((6 << 5) | (6 << 2) | (mult >> 1)),
               static_cast<std::uint8_t>(((mult & 1) << 7) | 0x40 | 0x3F), 0x80, 0x0A,
               0x40, 0x00, 0x00};
        // WRITE_BL_LEN follows READ_BL_LEN: bits [25:22] over bytes 12 and 13.
        csd[12] = static_cast<std::uint8_t>(0x08 | (blockLen >> 2));
        // A blockLen of 10 (binary 1010) gives 0x0A in byte 12 and 0x80 here.
        csd[13] = static_cast<std::uint8_t>(((blockLen & 0x03) << 6));
    }
    Seal(csd);

    r.scr = {0x02, static_cast<std::uint8_t>(r.highCapacity ? 0x35 : 0x25), static_cast<std::uint8_t>(r.highCapacity ? 0x80 : 0x00),
             0x00, 0x00, 0x00, 0x00, 0x00};
    return r;
}

}  // namespace carvisk::sim
