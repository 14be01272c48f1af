#include "library/library_config.h"

#include <carvisk/protocol_constants.h>

#include "common/error.h"
#include "common/error_codes.h"
#include "common/ini_file.h"
#include "common/system_config.h"
#include "library/library_state.h"
#include "platform/platform.h"

namespace carvisk {

std::wstring ConfigFilePath(platform::FileService& files, const CLibraryState& state) {
    if (!state.ConfigPath.empty()) return platform::SystemTextToUtf16(state.ConfigPath);
    // An installed host lives in /usr/bin, where no configuration belongs: the file beside a host
    // still wins, so a bundled host keeps its own, and the system file serves everyone else.
    return ConfigBesideOrSystem(files, state.HostFolder);
}

void LoadLibraryConfig(platform::FileService& files, CLibraryState& state) {
    const std::wstring path = ConfigFilePath(files, state);
    if (!files.Exists(path)) throw CError(error_code::kFile, error_text::kConfigMissing);
    CIniFile ini(files, protocol::kScrambleSeed, path, false);

    const std::int32_t vendorId = ini.GetInt(L"Authorization", L"Vendor ID");
    std::wstring entry = ini.GetString(L"SMART Entry", std::to_wstring(vendorId), L"");
    const auto smartVersion =
        static_cast<std::uint8_t>(ini.GetInt(L"Version", L"SMART Version Support", state.SmartVersion));
    std::wstring sdkName = ini.GetString(L"Version", L"Externel SDK Name", state.ExternalSdkName);
    const bool useSdkName = ini.GetInt(L"Version", L"Use Externel SDK Name", state.UseExternalSdkName ? 1 : 0) != 0;

    state.VendorId = vendorId;
    state.SmartEntry = std::move(entry);
    state.SmartVersion = smartVersion;
    state.ExternalSdkName = std::move(sdkName);
    state.UseExternalSdkName = useSdkName;
}

}  // namespace carvisk
