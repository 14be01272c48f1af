// The library's one state record: settings from the host and the configuration, the results of the
// last acquisition, and the last error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "library/smart_info_header.h"

namespace carvisk {

class CQuantitative;

struct CLibraryState {
    // Settings (the setters store them; GetSmartInfo reads them).
    std::string DiskName;        // "E:"
    std::string DeviceName;      // vendor reader device path
    std::string ConfigPath;      // empty: "config" beside the host program
    std::uint32_t ReaderType = 0;
    std::uint32_t FuncSel = 5;
    std::uint8_t SmartVersion = 2;

    // From the entry routine and the configuration.
    std::wstring HostFolder;
    std::int32_t VendorId = 0;
    std::wstring SmartEntry;
    std::wstring ExternalSdkName;
    bool UseExternalSdkName = false;

    // Results of the last successful acquisition.
    HeaderImage Header{};
    std::uint32_t EccUncorrectableCount = 0;
    std::uint32_t MinEraseCount = 0;
    std::uint32_t MaxEraseCount = 0;
    std::vector<std::uint32_t> EraseCounts;
    std::vector<std::uint32_t> ReadCounts;
    // Owned by the acquisition's SMART reader; null whenever that reader is gone or being replaced.
    const CQuantitative* QtEraseCnt = nullptr;
    const CQuantitative* QtReadCnt = nullptr;
    std::string FlashTypeName;
    std::string FlashIdText;

    CError LastError;  // -1 / -1 / empty until something happens
    std::vector<std::uint8_t> SectorZeroBackup;
    std::uint8_t StopRequest = 0;
};

}  // namespace carvisk
