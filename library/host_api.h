// The exported functions' behaviour over one Session: narrow system text, every text result in a
// buffer of its own function (valid until that same function is called again or the library is
// unloaded), the C shapes of the numbers and the histogram pointers. The flat C functions in
// exports.cpp are one-line calls into the process-wide instance.
#pragma once

#include <cstdint>
#include <string>

#include "carvisk.h"
#include "library/exported_values.h"
#include "library/session.h"

namespace carvisk {

class HostApi {
public:
    explicit HostApi(Session& session) : session_(session) {}
    HostApi(const HostApi&) = delete;
    HostApi& operator=(const HostApi&) = delete;

    Session& UsedSession() { return session_; }

    void SetDiskName(const std::string& name) { session_.SetDiskName(name); }
    void SetDeviceName(const std::string& path) { session_.SetDeviceName(path); }
    int SetReaderType(int type) { return session_.SetReaderType(type); }
    int SetFuncSel(int sel) { return session_.SetFuncSel(sel); }
    std::uint8_t SetSmartVersion(int version) { return session_.SetSmartVersion(version); }
    std::uint8_t SetConfigPath(const std::string& path) { return session_.SetConfigPath(path); }
    std::uint8_t GetSmartInfo() { return session_.GetSmartInfo(); }
    void CloseDeviceHandle() { session_.CloseDeviceHandle(); }

    std::uint64_t GetErrorCode() const { return session_.LastError().GetCodes(); }
    const char* GetErrorMessage();

    // Header values.
    const char* GetHWVersion();
    const char* GetFWVersion();
    std::uint32_t GetPECycleCount() const { return exported::PECycleCount(Reading()); }
    std::uint16_t GetInitialBadBlockCount() const { return exported::InitialBadBlockCount(Reading()); }
    std::uint32_t GetLaterBadBlockCount() const { return exported::LaterBadBlockCount(Reading()); }
    std::uint32_t GetMinSpareBlockCount() const { return exported::MinSpareBlockCount(Reading()); }
    std::uint8_t GetECCCapacity() const { return exported::ECCCapacity(Reading()); }
    std::uint32_t GetTotalEraseCount() const { return exported::TotalEraseCount(Reading()); }
    std::int32_t GetAverageEraseCount() const { return exported::AverageEraseCount(Reading()); }
    std::uint32_t GetAbnormalShutdownCount() const { return exported::AbnormalShutdownCount(Reading()); }
    std::uint32_t GetPowerCycleCount() const { return exported::PowerCycleCount(Reading()); }
    std::uint32_t GetTotalCECount() const { return Reading().totalCECount; }
    std::uint32_t GetTotalVBCountOfFlash() const { return Header().TotalVBCountOfFlash; }
    std::uint32_t GetTotalPhysicalBlockCountOfFlash() const {
        return exported::TotalPhysicalBlockCountOfFlash(Reading());
    }
    double GetLifeMonitor() const { return exported::LifeMonitor(Reading()); }
    double GetRemainingLife() const { return Reading().remainingLife; }
    std::uint32_t GetMinEraseCountFromHeader() const { return Header().MinEraseCnt; }
    std::uint32_t GetMaxEraseCountFromHeader() const { return Header().MaxEraseCnt; }
    std::uint16_t GetEraseCountOffset() const { return Header().EraseCountOffset; }
    std::uint8_t GetHeaderVersion() const { return Header().HeaderVersion; }
    std::uint8_t GetWPStatus() const { return Header().WPStatus; }
    const std::uint8_t* GetClientMark() const { return FieldBytes(Reading().image, header_field::ClientMark); }

    // Acquisition values.
    std::uint16_t GetECCUncorrectableCount() const {
        return static_cast<std::uint16_t>(Reading().eccUncorrectableCount);
    }
    std::uint32_t GetMinEraseCount() const { return exported::MinEraseCount(Reading()); }
    std::uint32_t GetMaxEraseCount() const { return exported::MaxEraseCount(Reading()); }
    const char* GetFlashType();
    const char* GetFlashID();
    const char* GetMPVersion();
    const char* GetLibraryVersion();

    // Histograms: null and 0 bins until an acquisition has read the counters.
    const CarviskQuantitative* GetQtEraseCnt() const;
    const CarviskQuantitative* GetQtReadCnt() const;
    std::uint32_t GetQtEraseCntDataSize() const;
    void GetQtEraseCntData(void* out) const;

    // NOLINTBEGIN(readability-identifier-naming): the exported names
    // Register copies: -1 without registers (HeaderVersion 0), 0 when out is null or size too small.
    int GetSD_CID(std::uint8_t* out, std::uint32_t size) const;
    int GetSD_CSD(std::uint8_t* out, std::uint32_t size) const;
    int GetSD_SCR(std::uint8_t* out, std::uint32_t size) const;

    // CID values.
    const char* GetCustomizedID_CID();
    const char* GetManufactureName_CID();
    std::uint16_t GetProductRevision_CID() const { return Reading().cid.productRevision; }
    std::uint32_t GetSerialNumber_CID() const { return Reading().cid.serialNumber; }
    const char* GetManufacturingDate_CID();
    // NOLINTEND(readability-identifier-naming)

private:
    const SmartReading& Reading() const { return session_.Reading(); }
    const SmartHeaderFields& Header() const { return session_.Reading().header; }

    Session& session_;
    // One buffer per text function, so a result survives calls of every other function.
    struct TextBuffers {
        std::string errorMessage, hwVersion, fwVersion, flashType, flashId, mpVersion, libraryVersion, customizedId,
            manufactureName, manufacturingDate;
    } text_;
};

}  // namespace carvisk
