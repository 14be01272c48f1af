// CSmartThread: one SMART reading of one drive, and afterwards the record of that reading.
//
// Execute loads the library, binds its exports, sets the drive and options, reads, copies every value
// and unloads the library again, so nothing of the library survives between readings. The controller
// runs Execute on a worker of its WorkerPort and reads the members only after that worker has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/drive_info.h"
#include "common/error.h"
#include "tool/core/smart_library.h"
#include "tool/presentation/result_texts.h"

namespace carvisk::tool {

// One histogram bin as the library hands it out: `count` blocks with counters in [lower, upper].
struct HistogramBin {
    std::uint32_t lower = 0;
    std::uint32_t upper = 0;
    std::uint32_t count = 0;
};

class CSmartThread {
public:
    static constexpr std::uint8_t kSmartVersion = 2;

    CSmartThread(const CDriveInfo& driveInfo, std::uint8_t funcSel, LibraryLoader loader);
    CSmartThread(const CSmartThread&) = delete;
    CSmartThread& operator=(const CSmartThread&) = delete;

    // The reading itself, on the calling thread. Never throws: failures land in LastError().
    void Execute();

    bool Succeeded() const { return lastError_.Code() == 0 && lastError_.SubCode() == 0; }

    const CDriveInfo& DriveInfo() const { return driveInfo_; }
    const std::wstring& DiskName() const { return diskName_; }
    const std::wstring& DeviceName() const { return deviceName_; }
    carvisk::ReaderType ReaderType() const { return readerType_; }
    std::uint8_t FuncSel() const { return funcSel_; }
    const CError& LastError() const { return lastError_; }

    // The values the rows show, each at the width the tool keeps.
    const ResultValues& Values() const { return values_; }
    const std::wstring& MpVersion() const { return values_.mpVersion; }
    const std::wstring& FlashType() const { return values_.flashType; }
    std::uint32_t AbnormalShutdownCount() const { return values_.abnormalShutdownCount; }
    std::uint32_t PowerCycleCount() const { return values_.powerCycleCount; }
    std::uint16_t InitialBadBlockCount() const { return values_.initialBadBlockCount; }
    std::uint16_t LaterBadBlockCount() const { return values_.laterBadBlockCount; }
    std::uint32_t TotalEraseCount() const { return values_.totalEraseCount; }
    std::uint32_t AverageEraseCount() const { return values_.averageEraseCount; }
    double LifeMonitor() const { return values_.lifeMonitor; }
    std::uint32_t MaxEraseCount() const { return values_.maxEraseCount; }
    std::uint32_t TotalPhysicalBlockCount() const { return values_.totalPhysicalBlockCount; }
    std::uint8_t EccCapacity() const { return values_.eccCapacity; }
    std::uint32_t PeCycleCount() const { return values_.peCycleCount; }
    // Copies of the library's histograms (empty when the library has none or does not export them).
    const std::vector<HistogramBin>& EraseHistogram() const { return eraseHistogram_; }
    const std::vector<HistogramBin>& ReadHistogram() const { return readHistogram_; }
    // The card's identity from its CID (empty and 0 where the library or the card gives none).
    const std::wstring& ProductName() const { return productName_; }
    std::uint32_t SerialNumber() const { return serialNumber_; }

private:
    void Read();
    void ClearResults();

    LibraryLoader loader_;
    CDriveInfo driveInfo_;
    std::wstring diskName_;
    std::wstring deviceName_;
    carvisk::ReaderType readerType_ = carvisk::ReaderType::Ordinary;
    std::uint8_t funcSel_ = 0;
    CError lastError_{0, 0};

    ResultValues values_;
    std::vector<HistogramBin> eraseHistogram_;
    std::vector<HistogramBin> readHistogram_;
    std::wstring productName_;
    std::uint32_t serialNumber_ = 0;
};

}  // namespace carvisk::tool
