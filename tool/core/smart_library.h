// The SMART library as the tool reaches it: loaded by file name for one reading, every export it calls
// bound by name. The tool never links the library.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "carvisk.h"
#include "platform/platform.h"

namespace carvisk::tool {

// How one reading opens the library. `fileName` names it in the failure message.
struct LibraryLoader {
    std::wstring fileName;
    std::function<std::unique_ptr<platform::DynamicLibrary>()> open;
};

// Windows: "Carvisk.dll" by full path from `programFolder`, nowhere else.
// Linux: "libcarvisk.so" from `programFolder` first, then from the system's search path
// "libcarvisk.so.MAJOR" (the runtime package) and "libcarvisk.so".
LibraryLoader SystemLibraryLoader(const std::wstring& programFolder);

// "Load <file> have failed \n": the message of a library that cannot be loaded.
std::wstring LoadFailedMessage(const std::wstring& fileName);

// The exports a reading calls. Binding fails as a whole (CError -1/-1 naming the export) when one is
// missing; the histogram exports are optional and stay null when absent.
struct SmartExports {
    // Results the tool takes only the low bits of: bound as a full register-width result and cut
    // here, so whatever the library leaves in the upper bits never reaches a value.
    using NarrowResult = unsigned int (*)(void);

    // Each member bears the name of the export it binds.
    // NOLINTBEGIN(readability-identifier-naming)
    decltype(&::SetDiskName) SetDiskName = nullptr;
    decltype(&::SetDeviceName) SetDeviceName = nullptr;
    decltype(&::SetReaderType) SetReaderType = nullptr;
    decltype(&::SetFuncSel) SetFuncSel = nullptr;
    decltype(&::SetSmartVersion) SetSmartVersion = nullptr;
    NarrowResult GetSmartInfo = nullptr;  // low 8 bits
    decltype(&::GetErrorMessage) GetErrorMessage = nullptr;
    decltype(&::GetMPVersion) GetMPVersion = nullptr;
    decltype(&::GetFlashType) GetFlashType = nullptr;
    decltype(&::GetAbnormalShutdownCount) GetAbnormalShutdownCount = nullptr;
    decltype(&::GetPowerCycleCount) GetPowerCycleCount = nullptr;
    NarrowResult GetInitialBadBlockCount = nullptr;  // low 16 bits
    decltype(&::GetLaterBadBlockCount) GetLaterBadBlockCount = nullptr;
    decltype(&::GetTotalEraseCount) GetTotalEraseCount = nullptr;
    decltype(&::GetAverageEraseCount) GetAverageEraseCount = nullptr;
    decltype(&::GetLifeMonitor) GetLifeMonitor = nullptr;
    decltype(&::GetTotalPhysicalBlockCountOfFlash) GetTotalPhysicalBlockCountOfFlash = nullptr;
    NarrowResult GetECCCapacity = nullptr;  // low 8 bits
    decltype(&::GetPECycleCount) GetPECycleCount = nullptr;
    decltype(&::GetMaxEraseCount) GetMaxEraseCount = nullptr;
    // For the verdict below the rows.
    decltype(&::GetMinEraseCount) GetMinEraseCount = nullptr;
    decltype(&::GetMinSpareBlockCount) GetMinSpareBlockCount = nullptr;
    // Optional: the histograms of the details view.
    decltype(&::GetQtEraseCnt) GetQtEraseCnt = nullptr;
    decltype(&::GetQtReadCnt) GetQtReadCnt = nullptr;
    // Optional: the card's identity, which names its history file.
    decltype(&::GetCustomizedID_CID) GetCustomizedID_CID = nullptr;
    decltype(&::GetSerialNumber_CID) GetSerialNumber_CID = nullptr;
    // NOLINTEND(readability-identifier-naming)

    // Raises CError(-1, -1, the load failure message followed by "Export <name> is missing.") for the
    // first missing export.
    static SmartExports Bind(platform::DynamicLibrary& library, const std::wstring& fileName);
};

}  // namespace carvisk::tool
