// CSmartThread: one SMART reading of one drive, and afterwards the record of that reading.
//
// Execute loads the library, binds its exports, sets the drive and options, reads, copies every value
// and unloads the library again, so nothing of the library survives between readings. Start runs
// Execute on a thread of its own; the window hands in what to do when it ends (the window moves that
// onto its main thread). The members are read only after the thread has ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/drive_info.h"
#include "common/error.h"
#include "tool/core/smart_library.h"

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
    // Waits for a running thread to end.
    ~CSmartThread();
    CSmartThread(const CSmartThread&) = delete;
    CSmartThread& operator=(const CSmartThread&) = delete;

    // Runs Execute on a new thread; `finished` is called on that thread after Execute returned.
    void Start(std::function<void()> finished);
    // Waits until a started thread has ended (no-op when it never started or already ended).
    void Wait();
    bool Running() const { return running_.load(); }

    // The reading itself, on the calling thread. Never throws: failures land in LastError().
    void Execute();

    bool Succeeded() const { return lastError_.Code() == 0 && lastError_.SubCode() == 0; }

    const CDriveInfo& DriveInfo() const { return driveInfo_; }
    const std::wstring& DiskName() const { return diskName_; }
    const std::wstring& DeviceName() const { return deviceName_; }
    std::uint8_t ReaderType() const { return readerType_; }
    std::uint8_t FuncSel() const { return funcSel_; }
    const CError& LastError() const { return lastError_; }

    const std::wstring& MpVersion() const { return mpVersion_; }
    const std::wstring& FlashType() const { return flashType_; }
    std::uint32_t AbnormalShutdownCount() const { return abnormalShutdownCount_; }
    std::uint32_t PowerCycleCount() const { return powerCycleCount_; }
    std::uint16_t InitialBadBlockCount() const { return initialBadBlockCount_; }
    std::uint16_t LaterBadBlockCount() const { return laterBadBlockCount_; }
    std::uint32_t TotalEraseCount() const { return totalEraseCount_; }
    std::uint32_t AverageEraseCount() const { return averageEraseCount_; }
    double LifeMonitor() const { return lifeMonitor_; }
    std::uint32_t MaxEraseCount() const { return maxEraseCount_; }
    std::uint32_t TotalPhysicalBlockCount() const { return totalPhysicalBlockCount_; }
    std::uint8_t EccCapacity() const { return eccCapacity_; }
    std::uint32_t PeCycleCount() const { return peCycleCount_; }
    // Copies of the library's histograms (empty when the library has none or does not export them).
    const std::vector<HistogramBin>& EraseHistogram() const { return eraseHistogram_; }
    const std::vector<HistogramBin>& ReadHistogram() const { return readHistogram_; }

private:
    void Read();
    void ClearResults();

    LibraryLoader loader_;
    CDriveInfo driveInfo_;
    std::wstring diskName_;
    std::wstring deviceName_;
    std::uint8_t readerType_ = 0;
    std::uint8_t funcSel_ = 0;
    CError lastError_{0, 0};

    std::wstring mpVersion_;
    std::wstring flashType_;
    std::uint32_t abnormalShutdownCount_ = 0;
    std::uint32_t powerCycleCount_ = 0;
    std::uint16_t initialBadBlockCount_ = 0;
    std::uint16_t laterBadBlockCount_ = 0;
    std::uint32_t totalEraseCount_ = 0;
    std::uint32_t averageEraseCount_ = 0;
    double lifeMonitor_ = 0.0;
    std::uint32_t maxEraseCount_ = 0;
    std::uint32_t totalPhysicalBlockCount_ = 0;
    std::uint8_t eccCapacity_ = 0;
    std::uint32_t peCycleCount_ = 0;
    std::vector<HistogramBin> eraseHistogram_;
    std::vector<HistogramBin> readHistogram_;

    std::thread thread_;
    std::atomic<bool> running_{false};
};

}  // namespace carvisk::tool
