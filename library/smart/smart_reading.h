// One SMART reading as a plain value: every header field by its record name, the values derived
// from them, the register copies with their decoded CID fields and CSD capacity, the per-block
// arrays and the two histograms it owns. Decoded once when an acquisition succeeds; the C API's
// getters and the CLI read this value instead of raw offsets. The desktop tool, which loads the
// library at run time, sees it only through those getters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/smart/header_record.h"
#include "library/smart/smart_histogram.h"

namespace carvisk {

// The header record's fields in host order, named as the record names them.
// NOLINTBEGIN(readability-identifier-naming)
struct SmartHeaderFields {
    bool hasSignature = false;
    std::wstring HW_Version;  // up to the first zero byte, at most 16 characters, one per byte
    std::wstring FW_Version;
    std::uint8_t FlashType = 0;
    std::array<std::uint8_t, 6> FlashID{};
    std::uint32_t FlashPECycle = 0;
    std::uint32_t TotalVBCountWithHash = 0;
    std::uint16_t InitialBadBlockCount = 0;
    std::uint16_t LaterBadBlockCount = 0;
    std::uint16_t SpareBlockCount = 0;
    std::uint8_t ECCNumber = 0;
    std::uint32_t TotalEraseCount = 0;
    std::uint32_t AbnormalShutDownCount = 0;
    std::uint32_t PowerCycleCount = 0;
    std::uint8_t SMART_TransferCnt = 0;
    std::uint8_t SMART_Info_Type = 0;
    std::uint8_t TotalCECount = 0;
    std::uint8_t PlanesPerVPage = 0;
    std::uint8_t PrepareBusy = 0;
    std::array<std::uint16_t, 2> MPVersion{};
    std::uint32_t TotalVBCountOfFlash = 0;
    std::uint16_t VB_GapOffset = 0;
    std::uint16_t VB_GapNumber = 0;
    std::uint32_t WriteCnt = 0;
    std::uint16_t TempWriteCnt = 0;
    std::uint16_t ReadCntVBNum = 0;
    std::uint8_t SMART_XfrCnt_GRC = 0;
    std::array<std::uint8_t, 16> SD_CID{};
    // The 14 CSD bytes, then CSD bytes 14 (SD_CSD_Bit15_8) and 15 (SD_CSD_crc): the whole register.
    std::array<std::uint8_t, 16> SD_CSD{};
    std::array<std::uint8_t, 8> SD_SCR{};
    std::uint8_t WritableOnceFlag = 0;
    std::uint8_t CMD42Lock = 0;
    std::uint8_t FirmwareLock = 0;
    std::uint16_t SMART_TransferCnt4LS = 0;
    std::uint16_t MinEraseCnt = 0;
    std::uint16_t MaxEraseCnt = 0;
    std::uint16_t EraseCountOffset = 0;
    std::uint8_t WPStatus = 0;
    std::uint8_t HeaderVersion = 0;
};
// NOLINTEND(readability-identifier-naming)

// The CID register's fields as the library reports them.
struct CidFields {
    std::wstring customizedId;  // bytes 0 to 7 as characters, zero bytes skipped
    std::uint8_t productRevision = 0;
    std::uint32_t serialNumber = 0;  // bytes 9 to 12, big-endian
    int manufacturingYear = 2000;    // 2000 + byte 13 * 16 + high nibble of byte 14
    int manufacturingMonth = 0;      // low nibble of byte 14; 1..12 names a month
    std::wstring manufacturingDate;  // "March 2015", or "month = 13 2015"
};

struct SmartReading {
    HeaderImage image{};  // the converted record; GetClientMark hands out an address inside it
    SmartHeaderFields header;

    // Derived from the header, in the 32-bit arithmetic the firmware tools use.
    std::uint32_t totalEraseCount = 0;     // TotalEraseCount x PlanesPerVPage
    std::int32_t averageEraseCount = 0;    // TotalEraseCount / TotalVBCountOfFlash, rounded up
    std::uint32_t laterBadBlockCount = 0;  // in physical blocks
    std::uint32_t minSpareBlockCount = 0;  // in physical blocks
    std::uint32_t totalCECount = 0;
    std::uint32_t totalPhysicalBlockCount = 0;
    double lifeMonitor = 0.0;  // % of the rated erases used
    double remainingLife = 100.0;
    bool registersPresent = false;  // HeaderVersion above 0
    std::string manufacturerName = "UnKnow";
    CidFields cid;
    std::uint64_t csdCapacityMiB = 0;  // from the CSD copy, as an SD card's CSD
    std::wstring flashIdKey;           // "45 de 94 93 76 51": the flash type name table's key

    // From the acquisition's detail data.
    std::uint32_t eccUncorrectableCount = 0;  // run-time bad entries of status 2
    std::vector<std::uint32_t> eraseCounts;
    std::vector<std::uint32_t> readCounts;
    std::uint32_t minEraseCount = 0;  // smallest and largest valid per-block erase count
    std::uint32_t maxEraseCount = 0;
    std::wstring flashTypeName;                            // from the configuration's table
    std::string flashIdText;                               // "45 DE 94 93 76 51 ": empty before the first reading
    std::shared_ptr<const SmartHistogram> eraseHistogram;  // null when not read
    std::shared_ptr<const SmartHistogram> readHistogram;
};

// Replaces the header and everything derived from it with the values of a converted record.
void DecodeHeader(const HeaderImage& image, SmartReading& reading);

}  // namespace carvisk
