#include "tool/core/smart_library.h"

#include "common/error.h"
#include "common/error_codes.h"
#include "common/text.h"

namespace carvisk::tool {

namespace {

#ifdef _WIN32
constexpr const wchar_t* kLibraryFileName = L"Carvisk.dll";
#else
constexpr const wchar_t* kLibraryFileName = L"libcarvisk.so";
// The name the runtime package installs (its SONAME); libcarvisk.so itself comes with the
// development files only.
constexpr const wchar_t* kInstalledLibraryFileName = L"libcarvisk.so." CARVISK_LIBRARY_SOVERSION;
#endif

template <typename Function>
void BindOne(platform::DynamicLibrary& library, const std::wstring& fileName, const char* name, Function& out,
             bool required) {
    out = reinterpret_cast<Function>(library.Symbol(name));
    if (out == nullptr && required) {
        throw CError(LoadFailedMessage(fileName) + error_text::kExportMissing + NarrowToWide(name) +
                     error_text::kExportMissingEnd);
    }
}

}  // namespace

std::wstring LoadFailedMessage(const std::wstring& fileName) {
    return error_text::kLibraryLoadFailed + fileName + error_text::kLibraryLoadFailedEnd;
}

LibraryLoader SystemLibraryLoader(const std::wstring& programFolder) {
    LibraryLoader loader;
    loader.fileName = kLibraryFileName;
#ifdef _WIN32
    // By full path from the program's own folder only: a plain name goes through the search order
    // (the current folder, PATH), where anybody who can write one of those folders plants a DLL.
    loader.open = [programFolder] {
        std::string error;
        return platform::LoadDynamicLibrary(programFolder + L"\\" + kLibraryFileName, error);
    };
#else
    loader.open = [programFolder] {
        std::string error;
        // The copy beside the program wins over one installed for the whole system.
        if (auto library = platform::LoadDynamicLibrary(programFolder + L"/" + kLibraryFileName, error)) {
            return library;
        }
        if (auto library = platform::LoadDynamicLibrary(kInstalledLibraryFileName, error)) return library;
        return platform::LoadDynamicLibrary(kLibraryFileName, error);
    };
#endif
    return loader;
}

SmartExports SmartExports::Bind(platform::DynamicLibrary& library, const std::wstring& fileName) {
    SmartExports e;
#define CARVISK_TOOL_BIND(name) BindOne(library, fileName, #name, e.name, true)
    CARVISK_TOOL_BIND(SetDiskName);
    CARVISK_TOOL_BIND(SetDeviceName);
    CARVISK_TOOL_BIND(SetReaderType);
    CARVISK_TOOL_BIND(SetFuncSel);
    CARVISK_TOOL_BIND(SetSmartVersion);
    CARVISK_TOOL_BIND(GetSmartInfo);
    CARVISK_TOOL_BIND(GetErrorMessage);
    CARVISK_TOOL_BIND(GetMPVersion);
    CARVISK_TOOL_BIND(GetFlashType);
    CARVISK_TOOL_BIND(GetAbnormalShutdownCount);
    CARVISK_TOOL_BIND(GetPowerCycleCount);
    CARVISK_TOOL_BIND(GetInitialBadBlockCount);
    CARVISK_TOOL_BIND(GetLaterBadBlockCount);
    CARVISK_TOOL_BIND(GetTotalEraseCount);
    CARVISK_TOOL_BIND(GetAverageEraseCount);
    CARVISK_TOOL_BIND(GetLifeMonitor);
    CARVISK_TOOL_BIND(GetTotalPhysicalBlockCountOfFlash);
    CARVISK_TOOL_BIND(GetECCCapacity);
    CARVISK_TOOL_BIND(GetPECycleCount);
    CARVISK_TOOL_BIND(GetMaxEraseCount);
    CARVISK_TOOL_BIND(GetMinEraseCount);
    CARVISK_TOOL_BIND(GetMinSpareBlockCount);
#undef CARVISK_TOOL_BIND
    BindOne(library, fileName, "GetQtEraseCnt", e.GetQtEraseCnt, false);
    BindOne(library, fileName, "GetQtReadCnt", e.GetQtReadCnt, false);
    BindOne(library, fileName, "GetCustomizedID_CID", e.GetCustomizedID_CID, false);
    BindOne(library, fileName, "GetSerialNumber_CID", e.GetSerialNumber_CID, false);
    return e;
}

}  // namespace carvisk::tool
