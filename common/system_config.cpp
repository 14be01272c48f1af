/*
 * Picks the configuration path: a file in the given folder wins, and the system-wide path comes
 * from the environment before the build setting.
 */
#include "common/system_config.h"

#ifndef CARVISK_SYSTEM_CONFIG_FILE
#define CARVISK_SYSTEM_CONFIG_FILE ""
#endif

namespace carvisk {

std::wstring SystemConfigFile() {
    if (const auto chosen = platform::TrustedEnvironment("CARVISK_SYSTEM_CONFIG")) {
        return platform::SystemTextToUtf16(*chosen);
    }
    // Joining with a wide literal makes the narrow macro text wide.
    return L"" CARVISK_SYSTEM_CONFIG_FILE;
}

std::wstring ConfigBesideOrSystem(platform::FileService& files, const std::wstring& folder) {
    std::wstring beside = folder + platform::PathSeparator() + L"config";
    std::wstring system = SystemConfigFile();
    if (!system.empty() && !files.Exists(beside) && files.Exists(system)) return system;
    return beside;
}

}  // namespace carvisk
