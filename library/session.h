// One library state and everything the exported functions do with it. The flat C interface wraps
// one process-wide Session; C++ callers (the CLI, tests) may hold their own, one per card.
//
// Text results point into buffers owned by the session: valid until the same function is called
// again, the next acquisition rewrites the value, or the session is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "carvisk.h"
#include "common/drive_info.h"
#include "common/usb_drive.h"
#include "library/library_state.h"
#include "library/smart/smart_info_reader.h"
#include "library/transport/special_mode2_cmd.h"

namespace carvisk {

// GetSmartInfo's answer to a ReaderType other than 0, 1 or 2.
inline constexpr std::int32_t kUnsupportedReaderType = 0x3003;

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The entry routine's work: HostFolder from the executable, then the configuration. A failure is
    // kept as LastError, never raised.
    void Start(const std::wstring& hostFolder);

    // Setters. Names are narrow system text.
    void SetDiskName(const std::string& name) { state_.DiskName = name; }
    void SetDeviceName(const std::string& path) { state_.DeviceName = path; }
    int SetReaderType(int type);
    int SetFuncSel(int sel);
    std::uint8_t SetSmartVersion(int version);
    std::uint8_t SetConfigPath(const std::string& path);  // 0 success, 1 failure (LastError)

    // Acquisition: 0 success, 1 failure (LastError). Never raises.
    std::uint8_t GetSmartInfo();
    std::uint64_t GetErrorCode() const { return state_.LastError.GetCodes(); }
    const char* GetErrorMessage();

    // Header values.
    const char* GetHWVersion();
    const char* GetFWVersion();
    std::uint32_t GetPECycleCount() const;
    std::uint16_t GetInitialBadBlockCount() const;
    std::uint32_t GetLaterBadBlockCount() const;
    std::uint32_t GetMinSpareBlockCount() const;
    std::uint8_t GetECCCapacity() const;
    std::uint32_t GetTotalEraseCount() const;
    std::int32_t GetAverageEraseCount() const;
    std::uint32_t GetAbnormalShutdownCount() const;
    std::uint32_t GetPowerCycleCount() const;
    std::uint32_t GetTotalCECount() const;
    std::uint32_t GetTotalVBCountOfFlash() const;
    std::uint32_t GetTotalPhysicalBlockCountOfFlash() const;
    double GetLifeMonitor() const;
    double GetRemainingLife() const;
    std::uint32_t GetMinEraseCountFromHeader() const;
    std::uint32_t GetMaxEraseCountFromHeader() const;
    std::uint16_t GetEraseCountOffset() const;
    std::uint8_t GetHeaderVersion() const;
    std::uint8_t GetWPStatus() const;
    const std::uint8_t* GetClientMark() const;

    // Acquisition values.
    std::uint16_t GetECCUncorrectableCount() const { return static_cast<std::uint16_t>(state_.EccUncorrectableCount); }
    std::uint32_t GetMinEraseCount() const { return state_.MinEraseCount; }
    std::uint32_t GetMaxEraseCount() const { return state_.MaxEraseCount; }
    const char* GetFlashType() const { return state_.FlashTypeName.c_str(); }
    const char* GetFlashID() const { return state_.FlashIdText.c_str(); }
    const char* GetMPVersion();
    const char* GetLibraryVersion();

    // Histograms: null and 0 bins until an acquisition has read the counters.
    const CarviskQuantitative* GetQtEraseCnt() const;
    const CarviskQuantitative* GetQtReadCnt() const;
    std::uint32_t GetQtEraseCntDataSize() const;
    void GetQtEraseCntData(void* out) const;

    // Register copies: -1 without registers (HeaderVersion 0), 0 when out is null or size too small.
    int GetSD_CID(std::uint8_t* out, std::uint32_t size) const;
    int GetSD_CSD(std::uint8_t* out, std::uint32_t size) const;
    int GetSD_SCR(std::uint8_t* out, std::uint32_t size) const;

    // CID values.
    const char* GetCustomizedID_CID();
    const char* GetManufactureName_CID() const;
    std::uint16_t GetProductRevision_CID() const;
    std::uint32_t GetSerialNumber_CID() const;
    const char* GetManufacturingDate_CID();

    void CloseDeviceHandle();

    // Results of an acquisition. The histograms stay owned by whoever read them and must outlive
    // their use here; the flash ID text comes from the stored header.
    void StoreHeader(const HeaderImage& image) { state_.Header = image; }
    void StoreHistograms(const CQuantitative* eraseCounts, const CQuantitative* readCounts);
    void StoreFlashNames(const std::wstring& flashTypeName);

    CLibraryState& State() { return state_; }
    const CLibraryState& State() const { return state_; }

private:
    // Runs the acquisition with the current settings; raises CError on failure.
    void Acquire();
    // Closes the previous drive, refreshes the drive information and opens the drive with its lock.
    void OpenOrdinaryReader();
    // Card capacity in MiB measured through the open transport, for headers older than version 2:
    // the ordinary reader's medium size (0 before any acquisition).
    std::uint64_t MeasuredCapacityMiB() const;

    const std::uint8_t* Cid() const { return state_.Header.data() + header_offset::kSdCid; }

    CLibraryState state_;

    // What an acquisition opens, kept until the next one, CloseDeviceHandle or destruction. Declared
    // after the state so the reader (owner of the histograms the state points at) goes first.
    struct Transport {
        CDriveInfo driveInfo;
        std::unique_ptr<CUsbDrive> drive;
        std::unique_ptr<CSpecialMode2Cmd> command;
        std::unique_ptr<CSmartInfoReader> reader;
    } transport_;

    // One buffer per text function, so a result survives calls of other functions.
    struct TextBuffers {
        std::string errorMessage, mpVersion, libraryVersion, fwVersion, hwVersion, customizedId,
            manufacturingDate;
    } text_;
};

}  // namespace carvisk
