// What the health decoders need from a card's registers: the CID's manufacturer ID and product name,
// the card's size in sectors from the CSD (the bound of any block count), and the serial number
// masked for records that leave the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "library/health/raw_record.h"

namespace carvisk::health {

inline std::uint8_t ManufacturerId(const RegisterBytes& cid) { return cid[0]; }

// The product name (SD: 5 characters at byte 3; eMMC: 6), or nothing when it is not printable.
std::optional<std::string> ProductName(const RegisterBytes& cid, bool isMmc);

// 512-byte sectors of an SD card by its CSD, or nothing when the CSD gives no size.
std::optional<std::uint64_t> SdCardSectors(const RegisterBytes& csd);

// The CID's product serial number (SD: bytes 9 to 12; eMMC: bytes 10 to 13), big-endian.
std::uint32_t SerialNumber(const RegisterBytes& cid, bool isMmc);
// Replaces the CID's product serial number by zeros and fixes its CRC7, so that the register stays
// well-formed. eMMC and SD keep the serial number at different places.
void MaskSerialNumber(RawRecord& record);

}  // namespace carvisk::health
