// The MP version text (production tool version with a controller-family prefix) and the library
// version text.
#pragma once

#include <cstdint>
#include <string>

namespace carvisk {

struct MpVersionInputs {
    std::wstring hwVersion;   // the header's controller name
    std::wstring flashIdKey;  // "45 de 94 93 76 51" form
    std::int32_t vendorId = 0;
    std::uint64_t capacityMiB = 0;
    std::uint16_t major = 0;  // first MPVersion number of the header
    std::uint16_t minor = 0;  // second MPVersion number
};

// "4730.3.12.5": prefix, vendor (0xFFFE prints as 0), then the two MPVersion numbers.
std::string MpVersionText(const MpVersionInputs& in);

// Capacity in MiB of the SD card whose 16-byte CSD register this is.
std::uint64_t CsdCapacityMiB(const std::uint8_t* csd);

// The external name when enabled, else "4730.<SmartVersion>.0.0.220".
std::string LibraryVersionText(bool useExternalName, const std::wstring& externalName, std::uint8_t smartVersion);

}  // namespace carvisk
