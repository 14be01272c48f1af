// The library's one state record: settings from the host and the configuration, the reading of the
// last successful acquisition, and the last error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "library/smart/smart_reading.h"

namespace carvisk {

// The members keep the names the library's documentation gives them.
// NOLINTBEGIN(readability-identifier-naming)
struct CLibraryState {
    // Settings (the setters store them; GetSmartInfo reads them).
    std::string DiskName;    // "E:"
    std::string DeviceName;  // vendor reader device path
    std::string ConfigPath;  // empty: "config" beside the host program
    // The host's number (0, 1, 2); a reading refuses a number no ReaderType has.
    std::uint32_t ReaderType = 0;
    std::uint32_t FuncSel = 5;
    std::uint8_t SmartVersion = 2;

    // From the entry routine and the configuration.
    std::wstring HostFolder;
    std::int32_t VendorId = 0;
    std::wstring SmartEntry;
    std::wstring ExternalSdkName;
    bool UseExternalSdkName = false;

    // Results of the last successful acquisition (the header, counts, arrays, texts, histograms).
    SmartReading Reading;

    CError LastError;  // -1 / -1 / empty until something happens
    std::vector<std::uint8_t> SectorZeroBackup;
};
// NOLINTEND(readability-identifier-naming)

}  // namespace carvisk
