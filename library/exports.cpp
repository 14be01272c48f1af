// The exported C functions: each one a thin call into the process-wide session. No exception leaves
// the library: whatever escapes a call becomes the function's neutral result.
#include <string>

#include "carvisk.h"
#include "library/process_session.h"

namespace {

using carvisk::ProcessHostApi;

// Runs `call` and gives its value, or `fallback` when anything is thrown. noexcept would end the
// process if an exception got past the handler, so the handler takes every type, not just
// std::exception. Where the literal's own type is not the export's, the caller names Result:
// Shielded<unsigned char>(0, ...) would otherwise deduce int.
template <typename Result, typename Call>
Result Shielded(Result fallback, Call call) noexcept {
    try {
        // The conversion to Result happens inside the try as well, so nothing is left to throw
        // after it.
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
        // Value-initialises the call's own return type: 0 for an integer, 0.0 for a double,
        // nullptr for a pointer. A text getter that has to give "" on failure goes through
        // Shielded instead.
        return decltype(call()){};
    }
}

// For calls without a result: the exception is swallowed and the host gets no sign of it. The
// single parameter keeps this overload apart from the one with a fallback.
template <typename Call>
void Shielded(Call call) noexcept {
    try {
        call();
    } catch (...) {
    }
}

// Building a std::string from a null pointer is undefined behaviour, so a host's null becomes an
// empty string here. Call it inside the shielded lambda, as the setters do, because the copy can
// throw std::bad_alloc.
std::string OrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

extern "C" {

// The result is 0 both when the name was taken and when an exception stopped the call.
CARVISK_API int CARVISK_CALL SetDiskName(const char* name) {
    Shielded([&] { ProcessHostApi().SetDiskName(OrEmpty(name)); });
    return 0;
}

CARVISK_API void CARVISK_CALL SetDeviceName(const char* path) {
    Shielded([&] { ProcessHostApi().SetDeviceName(OrEmpty(path)); });
}

// The plain 0 deduces Result as int, the export's own type, so no explicit template argument is
// needed.
CARVISK_API int CARVISK_CALL SetReaderType(int type) {
    return Shielded(0, [&] { return ProcessHostApi().SetReaderType(type); });
}

CARVISK_API int CARVISK_CALL SetFuncSel(int sel) {
    return Shielded(0, [&] { return ProcessHostApi().SetFuncSel(sel); });
}

// A failed call gives 0 here but 1 in SetConfigPath and GetSmartInfo: the neutral value belongs to
// each function and cannot be shared.
CARVISK_API unsigned char CARVISK_CALL SetSmartVersion(int version) {
    return Shielded<unsigned char>(0, [&] { return ProcessHostApi().SetSmartVersion(version); });
}

// A null path reaches the session as an empty string; an exception gives 1.
CARVISK_API unsigned char CARVISK_CALL SetConfigPath(const char* path) {
    return Shielded<unsigned char>(1, [&] { return ProcessHostApi().SetConfigPath(OrEmpty(path)); });
}

// ProcessHostApi() is called inside the lambda, here and in the other exports, so a failure to
// obtain the process-wide object also ends as the fallback, here 1.
CARVISK_API unsigned char GetSmartInfo(void) {
    return Shielded<unsigned char>(1, [] { return ProcessHostApi().GetSmartInfo(); });
}

// A failed call gives all 64 bits set, 0xFFFFFFFFFFFFFFFF, not the 0 that the number getters below
// fall back to.
CARVISK_API unsigned long long GetErrorCode(void) {
    return Shielded<unsigned long long>(~0ull, [] { return ProcessHostApi().GetErrorCode(); });
}

// The fallback literal has static storage, so the host can keep reading it after the return. A
// pointer from the host API is passed on as it is: this layer neither copies nor frees the text.
CARVISK_API const char* GetErrorMessage(void) {
    return Shielded<const char*>("", [] { return ProcessHostApi().GetErrorMessage(); });
}

CARVISK_API const char* GetHWVersion(void) {
    return Shielded<const char*>("", [] { return ProcessHostApi().GetHWVersion(); });
}

CARVISK_API const char* GetFWVersion(void) {
    return Shielded<const char*>("", [] { return ProcessHostApi().GetFWVersion(); });
}

// Guarded makes a failed call read 0, which a host cannot tell from a count that really is 0. The
// same holds for the other number getters below.
CARVISK_API unsigned int GetPECycleCount(void) {
    return Guarded([] { return ProcessHostApi().GetPECycleCount(); });
}
CARVISK_API unsigned short GetInitialBadBlockCount(void) {
    return Guarded([] { return ProcessHostApi().GetInitialBadBlockCount(); });
}
CARVISK_API unsigned int GetLaterBadBlockCount(void) {
    return Guarded([] { return ProcessHostApi().GetLaterBadBlockCount(); });
}
CARVISK_API unsigned int GetMinSpareBlockCount(void) {
    return Guarded([] { return ProcessHostApi().GetMinSpareBlockCount(); });
}
CARVISK_API unsigned char GetECCCapacity(void) {
    return Guarded([] { return ProcessHostApi().GetECCCapacity(); });
}
CARVISK_API unsigned int GetTotalEraseCount(void) {
    return Guarded([] { return ProcessHostApi().GetTotalEraseCount(); });
}
// Signed, unlike the neighbouring counts, as is the average in the reading it reports.
CARVISK_API int GetAverageEraseCount(void) {
    return Guarded([] { return ProcessHostApi().GetAverageEraseCount(); });
}
CARVISK_API unsigned int GetAbnormalShutdownCount(void) {
    return Guarded([] { return ProcessHostApi().GetAbnormalShutdownCount(); });
}
CARVISK_API unsigned int GetPowerCycleCount(void) {
    return Guarded([] { return ProcessHostApi().GetPowerCycleCount(); });
}
CARVISK_API unsigned int GetTotalCECount(void) {
    return Guarded([] { return ProcessHostApi().GetTotalCECount(); });
}
CARVISK_API unsigned int GetTotalVBCountOfFlash(void) {
    return Guarded([] { return ProcessHostApi().GetTotalVBCountOfFlash(); });
}
CARVISK_API unsigned int GetTotalPhysicalBlockCountOfFlash(void) {
    return Guarded([] { return ProcessHostApi().GetTotalPhysicalBlockCountOfFlash(); });
}
// The fallback follows the type of the host call, so a failure gives a zero of that type, not NaN
// or a negative marker.
CARVISK_API double GetLifeMonitor(void) {
    return Guarded([] { return ProcessHostApi().GetLifeMonitor(); });
}
CARVISK_API double GetRemainingLife(void) {
    return Guarded([] { return ProcessHostApi().GetRemainingLife(); });
}
// Asks a different host getter than GetMinEraseCount does; keep the two pairs of minimum and
// maximum apart.
CARVISK_API unsigned int GetMinEraseCountFromHeader(void) {
    return Guarded([] { return ProcessHostApi().GetMinEraseCountFromHeader(); });
}
CARVISK_API unsigned int GetMaxEraseCountFromHeader(void) {
    return Guarded([] { return ProcessHostApi().GetMaxEraseCountFromHeader(); });
}
CARVISK_API unsigned short GetEraseCountOffset(void) {
    return Guarded([] { return ProcessHostApi().GetEraseCountOffset(); });
}
CARVISK_API unsigned char GetHeaderVersion(void) {
    return Guarded([] { return ProcessHostApi().GetHeaderVersion(); });
}
CARVISK_API unsigned char GetWPStatus(void) {
    return Guarded([] { return ProcessHostApi().GetWPStatus(); });
}
// Null when the call fails, so a host has to test the pointer before it reads bytes through it.
CARVISK_API const unsigned char* GetClientMark(void) {
    return Guarded([] { return ProcessHostApi().GetClientMark(); });
}

CARVISK_API unsigned short GetECCUncorrectableCount(void) {
    return Guarded([] { return ProcessHostApi().GetECCUncorrectableCount(); });
}
CARVISK_API unsigned int GetMinEraseCount(void) {
    return Guarded([] { return ProcessHostApi().GetMinEraseCount(); });
}
CARVISK_API unsigned int GetMaxEraseCount(void) {
    return Guarded([] { return ProcessHostApi().GetMaxEraseCount(); });
}
// A failed call gives null here and in GetFlashID, not the "" of the version getters. Hosts may
// tell the two apart, so changing the wrapper changes the interface.
CARVISK_API const char* GetFlashType(void) {
    return Guarded([] { return ProcessHostApi().GetFlashType(); });
}
CARVISK_API const char* GetFlashID(void) {
    return Guarded([] { return ProcessHostApi().GetFlashID(); });
}

CARVISK_API const char* GetMPVersion(void) {
    return Shielded<const char*>("", [] { return ProcessHostApi().GetMPVersion(); });
}

CARVISK_API const char* GetLibraryVersion(void) {
    return Shielded<const char*>("", [] { return ProcessHostApi().GetLibraryVersion(); });
}

// The structure is handed out by pointer without a copy; null means that the call failed.
CARVISK_API const CarviskQuantitative* GetQtEraseCnt(void) {
    return Guarded([] { return ProcessHostApi().GetQtEraseCnt(); });
}
CARVISK_API const CarviskQuantitative* GetQtReadCnt(void) {
    return Guarded([] { return ProcessHostApi().GetQtReadCnt(); });
}
// Reads 0 when the call fails, so a host that sizes a buffer by it then reserves nothing.
CARVISK_API unsigned int GetQtEraseCntDataSize(void) {
    return Guarded([] { return ProcessHostApi().GetQtEraseCntDataSize(); });
}
// With no return value, an exception goes unreported, and `out` keeps whatever was in it when the
// call stopped.
CARVISK_API void CARVISK_CALL GetQtEraseCntData(void* out) {
    Shielded([&] { ProcessHostApi().GetQtEraseCntData(out); });
}

// Buffer and size go to the host API unchanged, and a failed call gives 0. Capturing by reference
// is enough, since the lambda has finished before the export returns.
CARVISK_API int CARVISK_CALL GetSD_CID(unsigned char* out, unsigned int size) {
    return Guarded([&] { return ProcessHostApi().GetSD_CID(out, size); });
}
CARVISK_API int CARVISK_CALL GetSD_CSD(unsigned char* out, unsigned int size) {
    return Guarded([&] { return ProcessHostApi().GetSD_CSD(out, size); });
}
CARVISK_API int CARVISK_CALL GetSD_SCR(unsigned char* out, unsigned int size) {
    return Guarded([&] { return ProcessHostApi().GetSD_SCR(out, size); });
}

CARVISK_API const char* GetCustomizedID_CID(void) {
    return Shielded<const char*>("", [] { return ProcessHostApi().GetCustomizedID_CID(); });
}
// Null on failure, while GetCustomizedID_CID and GetManufacturingDate_CID give "".
CARVISK_API const char* GetManufactureName_CID(void) {
    return Guarded([] { return ProcessHostApi().GetManufactureName_CID(); });
}
CARVISK_API unsigned short GetProductRevision_CID(void) {
    return Guarded([] { return ProcessHostApi().GetProductRevision_CID(); });
}
CARVISK_API unsigned int GetSerialNumber_CID(void) {
    return Guarded([] { return ProcessHostApi().GetSerialNumber_CID(); });
}
CARVISK_API const char* GetManufacturingDate_CID(void) {
    return Shielded<const char*>("", [] { return ProcessHostApi().GetManufacturingDate_CID(); });
}

CARVISK_API void CloseDeviceHandle(void) {
    Shielded([] { ProcessHostApi().CloseDeviceHandle(); });
}
// Makes the same host call as CloseDeviceHandle, so it releases nothing beyond what that export
// does.
CARVISK_API void FreeDeviceHandle(void) {
    Shielded([] { ProcessHostApi().CloseDeviceHandle(); });
}

}  // extern "C"
