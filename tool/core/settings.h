// The tool's own settings file `ui.ini` (the library's `config`: tool_config.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "tool/presentation/result_texts.h"
#include "tool/presentation/tool_config.h"

namespace carvisk::tool {

// `ui.ini` beside the program, section Common (plus the health thresholds of section Health).
struct UiSettings {
    std::int32_t decimalDisplay = 0;  // Decimal 1 Display, written back as 0 or 1
    std::int32_t selectedIndex = 0;   // Selected Index
    EnduranceBandLimits health;       // Health / Critical Below, Health / Worn Below (percent remaining)

    // Defaults for a missing or unreadable file.
    static UiSettings Load(platform::FileService& files, const std::wstring& programFolder);
    // Writes Decimal 1 Display, Reader Type (0), Tag (0), Selected Index in this order at the head of
    // Common, keeping every other key and section of an existing readable file. Raises the file's
    // CError when it cannot be written.
    void Save(platform::FileService& files, const std::wstring& programFolder) const;

    static std::wstring PathIn(const std::wstring& programFolder);
};

}  // namespace carvisk::tool
