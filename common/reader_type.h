// How a card is reached: through an ordinary card reader's block device, or through the vendor
// reader on one of its two roads. Callers of the flat C API and the command line name the type by
// its number (0, 1, 2); everything inside goes by the enumerator and converts only at those edges.
#pragma once

#include <cstdint>

namespace carvisk {

enum class ReaderType : std::uint32_t {
    Ordinary = 0,           // an ordinary card reader or slot, through its block device
    VendorDriver = 1,       // the vendor reader through its driver: command block wrappers over USB
    VendorPassThrough = 2,  // the vendor reader through the system's SCSI pass-through
};

// The type a caller's number names; false (and `type` untouched) for every other number.
constexpr bool ReaderTypeFromNumber(std::int64_t number, ReaderType& type) {
    switch (number) {
        case 0:
            type = ReaderType::Ordinary;
            return true;
        case 1:
            type = ReaderType::VendorDriver;
            return true;
        case 2:
            type = ReaderType::VendorPassThrough;
            return true;
        default:
            return false;
    }
}

// The number callers know the type by.
constexpr int ReaderTypeNumber(ReaderType type) { return static_cast<int>(type); }

// Either road of the vendor reader: the card is named by the reader's device path, not by a drive.
constexpr bool IsVendorReader(ReaderType type) { return type != ReaderType::Ordinary; }

}  // namespace carvisk
