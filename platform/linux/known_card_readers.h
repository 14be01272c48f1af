// USB card readers known by their identity. A card reader on USB is counted as one only by what it
// is, never by the model name its LUNs report: a USB SSD ("Portable SSD T5") or a stick with a
// CD-ROM LUN names itself as it likes. A reader missing here is not read by `read --all` nor given to
// the seat; it is still read when named.
#pragma once

#include <cstdint>

namespace carvisk::platform::native {

struct UsbId {
    std::uint16_t vendor;
    std::uint16_t product;
};

inline constexpr UsbId kKnownCardReaders[] = {
    {0x0424, 0x2228},  // SMSC 9-in-2 card reader
    {0x058f, 0x6362},  // Alcor Micro flash card reader/writer
    {0x058f, 0x6366},  // Alcor Micro multi flash reader
    {0x05e3, 0x0723},  // Genesys Logic GL827L SD/MMC/MS card reader
    {0x05e3, 0x0743},  // Genesys Logic SDXC and microSDXC card reader
    {0x05e3, 0x0749},  // Genesys Logic SD card reader and writer
    {0x0bda, 0x0129},  // Realtek RTS5129 card reader
    {0x0bda, 0x0151},  // Realtek multicard reader
    {0x0bda, 0x0153},  // Realtek 3-in-1 SD card reader
    {0x0bda, 0x0158},  // Realtek USB 2.0 multicard reader
    {0x14cd, 0x125c},  // Super Top SD card reader
    {0x8564, 0x4000},  // Transcend card reader
};

inline bool IsKnownCardReader(std::uint16_t vendor, std::uint16_t product) {
    for (const UsbId& id : kKnownCardReaders) {
        if (id.vendor == vendor && id.product == product) return true;
    }
    return false;
}

}  // namespace carvisk::platform::native
