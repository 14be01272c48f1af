// Where the library and the desktop tool find the library's configuration `config`.
#pragma once

#include <string>

#include "platform/platform.h"

namespace carvisk {

// The system-wide configuration that installed hosts fall back to: /etc/carvisk/config on Linux (set
// by the build), none on Windows, where the file beside the program is the only one. The environment
// variable CARVISK_SYSTEM_CONFIG names another file (empty: none), so that a test or a staged install
// never reads what the machine has installed; a privileged process ignores it.
std::wstring SystemConfigFile();

// `config` in `folder` when that file exists, else the system-wide file when that one exists, else
// the path in `folder` again (a missing file is reported where the integrator is expected to put it).
std::wstring ConfigBesideOrSystem(platform::FileService& files, const std::wstring& folder);

}  // namespace carvisk
