/*
 * Reads identity and size out of raw CID and CSD bytes, and blanks the serial number in a record.
 * Reading and masking share one offset rule, so both touch the same four bytes.
 */
#include "library/health/card_identity.h"

#include "library/registers/csd.h"

namespace carvisk::health {
namespace {

// The eMMC name is one character longer, which moves the serial number up by one byte.
std::size_t SerialOffset(bool isMmc) { return isMmc ? 10 : 9; }

// CRC7 (x^7 + x^3 + 1) over the register's first 15 bytes, as the card sends it in byte 15.
std::uint8_t Crc7(const RegisterBytes& bytes) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = ((bytes[i] >> bit) & 1) != 0;
            const bool top = (crc & 0x40) != 0;
            crc = static_cast<std::uint8_t>((crc << 1) & 0x7F);
            // 0x09 holds the polynomial's x^3 + 1; the x^7 term is the bit shifted out at the top.
            if (in != top) crc ^= 0x09;
        }
    }
    return crc;
}

}  // namespace

std::optional<std::string> ProductName(const RegisterBytes& cid, bool isMmc) {
    const std::size_t length = isMmc ? 6 : 5;
    std::string name;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t byte = cid[3 + i];
        if (byte < 0x20 || byte > 0x7E) return std::nullopt;
        name.push_back(static_cast<char>(byte));
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

std::optional<std::uint64_t> SdCardSectors(const RegisterBytes& csd) {
    const std::uint64_t bytes = carvisk::CreateCsd(false, csd.data())->Capacity();
    // Less than one whole sector counts as no size.
    if (bytes < 512) return std::nullopt;
    return bytes / 512;
}

std::uint32_t SerialNumber(const RegisterBytes& cid, bool isMmc) {
    const std::size_t at = SerialOffset(isMmc);
    return static_cast<std::uint32_t>(cid[at]) << 24 | static_cast<std::uint32_t>(cid[at + 1]) << 16 |
           static_cast<std::uint32_t>(cid[at + 2]) << 8 | cid[at + 3];
}

void MaskSerialNumber(RawRecord& record) {
    if (!record.cid) return;
    RegisterBytes& cid = *record.cid;
    // A record that holds an EXT_CSD is taken as eMMC.
    const std::size_t serialAt = SerialOffset(record.extCsd.has_value());
    for (std::size_t i = 0; i < 4; ++i) cid[serialAt + i] = 0;
    // Computed after the zeros are in place. The CRC sits in bits 7 to 1 and bit 0 is set: a CRC
    // of 0x40 gives 0x81.
    cid[15] = static_cast<std::uint8_t>((Crc7(cid) << 1) | 1);
    record.serialMasked = true;
}

}  // namespace carvisk::health
