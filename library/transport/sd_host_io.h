// The host I/O interface between the SMART logic and a card reader: the operations the library calls
// on either reader. CSpecialMode2Cmd writes the command sector and moves whole sectors through it; a
// vendor reader link brings the card up and asks its capacity. What only the vendor reader can do
// (single SD bus commands, vendor mode logins, downloads) is CVr22kIo's own.
#pragma once

#include <cstdint>

namespace carvisk {

// The four-word card setting passed to identification, login and controller type queries.
struct CardSetting {
    std::int32_t word0 = 0;
    std::int32_t word1 = 0;
    std::int32_t word2 = 0;
    std::int32_t word3 = 0;
};

// Sectors and blocks are 512 bytes.
class CSdHostIo {
public:
    virtual ~CSdHostIo() = default;
    // Brings the card up so that it answers sector commands.
    virtual void IdentifyCard(const CardSetting& setting) = 0;
    virtual void WriteSectors(std::uint32_t lba, std::uint32_t count, const void* data) = 0;
    virtual void ReadSectors(std::uint32_t lba, std::uint32_t count, void* data) = 0;
    // One 512-byte block at `address` (a sector address): the command sector.
    virtual void WriteBlock(std::uint32_t address, const void* block) = 0;
    // The card's capacity in 512-byte sectors.
    virtual std::uint32_t GetCapacity() = 0;
};

}  // namespace carvisk
