// The exported C functions: each one a thin call into the process-wide session. No exception leaves
// the library: whatever escapes a call becomes the function's neutral result.
#include "carvisk.h"

#include <string>

#include "library/process_session.h"

namespace {

using carvisk::ProcessSession;

template <typename Result, typename Call>
Result Shielded(Result fallback, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

// Zero, false or null when the call fails.
template <typename Call>
auto Guarded(Call call) noexcept -> decltype(call()) {
    try {
        return call();
    } catch (...) {
        return decltype(call()){};
    }
}

template <typename Call>
void Shielded(Call call) noexcept {
    try {
        call();
    } catch (...) {
    }
}

std::string OrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

extern "C" {

CARVISK_API int CARVISK_CALL SetDiskName(const char* name) {
    Shielded([&] { ProcessSession().SetDiskName(OrEmpty(name)); });
    return 0;
}

CARVISK_API void CARVISK_CALL SetDeviceName(const char* path) {
    Shielded([&] { ProcessSession().SetDeviceName(OrEmpty(path)); });
}

CARVISK_API int CARVISK_CALL SetReaderType(int type) {
    return Shielded(0, [&] { return ProcessSession().SetReaderType(type); });
}

CARVISK_API int CARVISK_CALL SetFuncSel(int sel) {
    return Shielded(0, [&] { return ProcessSession().SetFuncSel(sel); });
}

CARVISK_API unsigned char CARVISK_CALL SetSmartVersion(int version) {
    return Shielded<unsigned char>(0, [&] { return ProcessSession().SetSmartVersion(version); });
}

CARVISK_API unsigned char CARVISK_CALL SetConfigPath(const char* path) {
    return Shielded<unsigned char>(1, [&] { return ProcessSession().SetConfigPath(OrEmpty(path)); });
}

CARVISK_API unsigned char GetSmartInfo(void) {
    return Shielded<unsigned char>(1, [] { return ProcessSession().GetSmartInfo(); });
}

CARVISK_API unsigned long long GetErrorCode(void) {
    return Shielded<unsigned long long>(~0ull, [] { return ProcessSession().GetErrorCode(); });
}

CARVISK_API const char* GetErrorMessage(void) {
    return Shielded<const char*>("", [] { return ProcessSession().GetErrorMessage(); });
}

CARVISK_API const char* GetHWVersion(void) {
    return Shielded<const char*>("", [] { return ProcessSession().GetHWVersion(); });
}

CARVISK_API const char* GetFWVersion(void) {
    return Shielded<const char*>("", [] { return ProcessSession().GetFWVersion(); });
}

CARVISK_API unsigned int GetPECycleCount(void) { return Guarded([] { return ProcessSession().GetPECycleCount(); }); }
CARVISK_API unsigned short GetInitialBadBlockCount(void) { return Guarded([] { return ProcessSession().GetInitialBadBlockCount(); }); }
CARVISK_API unsigned int GetLaterBadBlockCount(void) { return Guarded([] { return ProcessSession().GetLaterBadBlockCount(); }); }
CARVISK_API unsigned int GetMinSpareBlockCount(void) { return Guarded([] { return ProcessSession().GetMinSpareBlockCount(); }); }
CARVISK_API unsigned char GetECCCapacity(void) { return Guarded([] { return ProcessSession().GetECCCapacity(); }); }
CARVISK_API unsigned int GetTotalEraseCount(void) { return Guarded([] { return ProcessSession().GetTotalEraseCount(); }); }
CARVISK_API int GetAverageEraseCount(void) { return Guarded([] { return ProcessSession().GetAverageEraseCount(); }); }
CARVISK_API unsigned int GetAbnormalShutdownCount(void) { return Guarded([] { return ProcessSession().GetAbnormalShutdownCount(); }); }
CARVISK_API unsigned int GetPowerCycleCount(void) { return Guarded([] { return ProcessSession().GetPowerCycleCount(); }); }
CARVISK_API unsigned int GetTotalCECount(void) { return Guarded([] { return ProcessSession().GetTotalCECount(); }); }
CARVISK_API unsigned int GetTotalVBCountOfFlash(void) { return Guarded([] { return ProcessSession().GetTotalVBCountOfFlash(); }); }
CARVISK_API unsigned int GetTotalPhysicalBlockCountOfFlash(void) {
    return Guarded([] { return ProcessSession().GetTotalPhysicalBlockCountOfFlash(); });
}
CARVISK_API double GetLifeMonitor(void) { return Guarded([] { return ProcessSession().GetLifeMonitor(); }); }
CARVISK_API double GetRemainingLife(void) { return Guarded([] { return ProcessSession().GetRemainingLife(); }); }
CARVISK_API unsigned int GetMinEraseCountFromHeader(void) { return Guarded([] { return ProcessSession().GetMinEraseCountFromHeader(); }); }
CARVISK_API unsigned int GetMaxEraseCountFromHeader(void) { return Guarded([] { return ProcessSession().GetMaxEraseCountFromHeader(); }); }
CARVISK_API unsigned short GetEraseCountOffset(void) { return Guarded([] { return ProcessSession().GetEraseCountOffset(); }); }
CARVISK_API unsigned char GetHeaderVersion(void) { return Guarded([] { return ProcessSession().GetHeaderVersion(); }); }
CARVISK_API unsigned char GetWPStatus(void) { return Guarded([] { return ProcessSession().GetWPStatus(); }); }
CARVISK_API const unsigned char* GetClientMark(void) { return Guarded([] { return ProcessSession().GetClientMark(); }); }

CARVISK_API unsigned short GetECCUncorrectableCount(void) { return Guarded([] { return ProcessSession().GetECCUncorrectableCount(); }); }
CARVISK_API unsigned int GetMinEraseCount(void) { return Guarded([] { return ProcessSession().GetMinEraseCount(); }); }
CARVISK_API unsigned int GetMaxEraseCount(void) { return Guarded([] { return ProcessSession().GetMaxEraseCount(); }); }
CARVISK_API const char* GetFlashType(void) { return Guarded([] { return ProcessSession().GetFlashType(); }); }
CARVISK_API const char* GetFlashID(void) { return Guarded([] { return ProcessSession().GetFlashID(); }); }

CARVISK_API const char* GetMPVersion(void) {
    return Shielded<const char*>("", [] { return ProcessSession().GetMPVersion(); });
}

CARVISK_API const char* GetLibraryVersion(void) {
    return Shielded<const char*>("", [] { return ProcessSession().GetLibraryVersion(); });
}

CARVISK_API const CarviskQuantitative* GetQtEraseCnt(void) { return Guarded([] { return ProcessSession().GetQtEraseCnt(); }); }
CARVISK_API const CarviskQuantitative* GetQtReadCnt(void) { return Guarded([] { return ProcessSession().GetQtReadCnt(); }); }
CARVISK_API unsigned int GetQtEraseCntDataSize(void) { return Guarded([] { return ProcessSession().GetQtEraseCntDataSize(); }); }
CARVISK_API void CARVISK_CALL GetQtEraseCntData(void* out) {
    Shielded([&] { ProcessSession().GetQtEraseCntData(out); });
}

CARVISK_API int CARVISK_CALL GetSD_CID(unsigned char* out, unsigned int size) {
    return Guarded([&] { return ProcessSession().GetSD_CID(out, size); });
}
CARVISK_API int CARVISK_CALL GetSD_CSD(unsigned char* out, unsigned int size) {
    return Guarded([&] { return ProcessSession().GetSD_CSD(out, size); });
}
CARVISK_API int CARVISK_CALL GetSD_SCR(unsigned char* out, unsigned int size) {
    return Guarded([&] { return ProcessSession().GetSD_SCR(out, size); });
}

CARVISK_API const char* GetCustomizedID_CID(void) {
    return Shielded<const char*>("", [] { return ProcessSession().GetCustomizedID_CID(); });
}
CARVISK_API const char* GetManufactureName_CID(void) { return Guarded([] { return ProcessSession().GetManufactureName_CID(); }); }
CARVISK_API unsigned short GetProductRevision_CID(void) { return Guarded([] { return ProcessSession().GetProductRevision_CID(); }); }
CARVISK_API unsigned int GetSerialNumber_CID(void) { return Guarded([] { return ProcessSession().GetSerialNumber_CID(); }); }
CARVISK_API const char* GetManufacturingDate_CID(void) {
    return Shielded<const char*>("", [] { return ProcessSession().GetManufacturingDate_CID(); });
}

CARVISK_API void CloseDeviceHandle(void) {
    Shielded([] { ProcessSession().CloseDeviceHandle(); });
}
CARVISK_API void FreeDeviceHandle(void) {
    Shielded([] { ProcessSession().CloseDeviceHandle(); });
}

}  // extern "C"
