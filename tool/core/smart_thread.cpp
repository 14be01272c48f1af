/*
 * Runs one SMART reading through the library's exported functions and keeps the outcome as plain
 * copies. The constructor settles whether the drive goes in as a disk name or a device name.
 * Execute wraps Read and turns whatever it throws into lastError_, after ClearResults has emptied
 * the stored results. Succeeded looks at the codes in lastError_ alone, so they have to match the
 * results on every path.
 */
#include "tool/core/smart_thread.h"

#include <utility>

#include "common/error_codes.h"
#include "common/text.h"
#include "tool/presentation/export_values.h"

namespace carvisk::tool {

namespace {

// Copies the bins by value, so none of them refers to library memory once Read has unloaded it. A
// null histogram or a null item array gives an empty vector.
std::vector<HistogramBin> CopyHistogram(const CarviskQuantitative* histogram) {
    std::vector<HistogramBin> bins;
    if (histogram == nullptr || histogram->items == nullptr) return bins;
    bins.reserve(histogram->itemCount);
    for (unsigned int i = 0; i < histogram->itemCount; ++i) {
        const _STATISTICS_ITEM& item = histogram->items[i];
        bins.push_back(HistogramBin{item.lowerBound, item.upperBound, item.count});
    }
    return bins;
}

// Copies a library text at once: the pointer dies with the next call or the unload.
std::wstring CopyText(const char* text) { return text == nullptr ? std::wstring() : NarrowToWide(text); }

}  // namespace

CSmartThread::CSmartThread(const CDriveInfo& driveInfo, std::uint8_t funcSel, LibraryLoader loader)
    : loader_(std::move(loader)), driveInfo_(driveInfo), diskName_(driveInfo.Name()), funcSel_(funcSel) {
    // A vendor reader is named by its device path and needs no drive.
    if (IsVendorReader(driveInfo.ReaderType())) {
        readerType_ = driveInfo.ReaderType();
        deviceName_ = driveInfo.Name();
        // At most one of the two names is set: the device name for a vendor reader, the disk name
        // otherwise.
        diskName_.clear();
    }
}

void CSmartThread::Execute() {
    try {
        Read();
    } catch (const CError& error) {
        // Read can still fail after values_ was stored, for instance while a histogram is copied;
        // without this, a failed reading would keep part of its results.
        ClearResults();
        lastError_.Set(error.Code(), error.SubCode(), error.Message());
    } catch (...) {
        // Whatever else escaped is still a failed reading: never shown as a success.
        ClearResults();
        lastError_.Set(kMessageOnlyCode, kMessageOnlyCode, error_text::kUnknownReadingError);
    }
}

// Leaves the drive, the options and lastError_ alone: a failed reading still tells what was asked
// for, and Execute sets the error afterwards.
void CSmartThread::ClearResults() {
    values_ = ResultValues();
    eraseHistogram_.clear();
    readHistogram_.clear();
    productName_.clear();
    serialNumber_ = 0;
}

void CSmartThread::Read() {
    // Clears the error of an earlier Execute, which would otherwise make a successful repeat look
    // failed.
    lastError_.Set(0, 0, std::wstring());
    // A loader without an open function ends like a library that cannot be loaded.
    std::unique_ptr<platform::DynamicLibrary> library = loader_.open ? loader_.open() : nullptr;
    if (library == nullptr) throw CError(LoadFailedMessage(loader_.fileName));
    // Bind throws when a required export is missing, so the calls below test only the four
    // optional pointers for null.
    const SmartExports lib = SmartExports::Bind(*library, loader_.fileName);

    // Named strings keep the narrow text alive until Read returns; the pointer from a temporary
    // would dangle as soon as the setter's statement ended.
    const std::string disk = WideToNarrow(diskName_);
    const std::string device = WideToNarrow(deviceName_);
    lib.SetDiskName(disk.c_str());
    lib.SetDeviceName(device.c_str());
    lib.SetReaderType(ReaderTypeNumber(readerType_));
    lib.SetFuncSel(funcSel_);
    lib.SetSmartVersion(kSmartVersion);

    // Cut before it is compared: a returned 0x1200 counts as 0, a success, and 0x1201 as 1, a
    // failure whose message the library supplies.
    const std::uint8_t result = static_cast<std::uint8_t>(lib.GetSmartInfo() & 0xFFu);
    if (result == 1) throw CError(CopyText(lib.GetErrorMessage()));
    if (result != 0) {
        throw CError(error_text::kUnknownLibraryResult + IntToText<wchar_t>(result) + L".");
    }

    // Gathered in a local first, so values_ changes in one step, after all the required exports
    // have been asked.
    ExportResults results;
    results.mpVersion = CopyText(lib.GetMPVersion());
    results.flashType = CopyText(lib.GetFlashType());
    results.abnormalShutdownCount = lib.GetAbnormalShutdownCount();
    results.powerCycleCount = lib.GetPowerCycleCount();
    results.initialBadBlockCount = lib.GetInitialBadBlockCount();
    results.laterBadBlockCount = lib.GetLaterBadBlockCount();
    results.totalEraseCount = lib.GetTotalEraseCount();
    results.averageEraseCount = static_cast<std::uint32_t>(lib.GetAverageEraseCount());
    results.lifeMonitor = lib.GetLifeMonitor();
    results.totalPhysicalBlockCount = lib.GetTotalPhysicalBlockCountOfFlash();
    results.eccCapacity = lib.GetECCCapacity();
    results.peCycleCount = lib.GetPECycleCount();
    results.maxEraseCount = lib.GetMaxEraseCount();
    results.minEraseCount = lib.GetMinEraseCount();
    results.minSpareBlockCount = lib.GetMinSpareBlockCount();
    values_ = ResultValuesFromExports(results);
    if (lib.GetQtEraseCnt != nullptr) eraseHistogram_ = CopyHistogram(lib.GetQtEraseCnt());
    if (lib.GetQtReadCnt != nullptr) readHistogram_ = CopyHistogram(lib.GetQtReadCnt());
    if (lib.GetCustomizedID_CID != nullptr) productName_ = CopyText(lib.GetCustomizedID_CID());
    if (lib.GetSerialNumber_CID != nullptr) serialNumber_ = lib.GetSerialNumber_CID();
    // The library unloads when `library` goes out of scope, after every value was copied.
}

}  // namespace carvisk::tool
