// The library's configuration file: where it is and what the library takes from it.
#pragma once

#include <string>

#include "platform/platform.h"

namespace carvisk {

struct CLibraryState;

// ConfigPath widened when it is set. Otherwise HostFolder + separator + "config" when that file
// exists, then SystemConfigFile() when that one exists, else the path beside the host (so that a
// missing file is reported where the integrator is expected to put it).
std::wstring ConfigFilePath(platform::FileService& files, const CLibraryState& state);

// Reads VendorId, SmartEntry, SmartVersion, ExternalSdkName and UseExternalSdkName. Keys other than
// Vendor ID default to the current values, so a file without them keeps what is set. Raises CError
// 0x4000 when there is no file, or the INI error when Vendor ID is missing or not a number (the
// settings then stay as they were).
void LoadLibraryConfig(platform::FileService& files, CLibraryState& state);

}  // namespace carvisk
