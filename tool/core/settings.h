// The tool's two settings files: the three keys it reads from the library's scrambled `config`, and
// its own plain `ui.ini`.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "tool/core/result_texts.h"

namespace carvisk::tool {

// `config` beside the program.
struct ToolConfig {
    bool rawDataEnabled = false;  // Version / Raw Data En, non-zero
    std::wstring versionName;     // Version / Version Name: the window caption

    // Requires an integer Authorization / Vendor ID: the loader's CError otherwise (the start-up ends
    // with it). Raw Data En defaults to 0, Version Name to empty.
    static ToolConfig Load(platform::FileService& files, const std::wstring& programFolder);
    // The caption alone, read again; empty when the file or the key cannot be read.
    static std::wstring ReadVersionName(platform::FileService& files, const std::wstring& programFolder);
    // Function selection of a reading: 7 with raw data, else 5.
    std::uint8_t FuncSel() const { return rawDataEnabled ? 7 : 5; }
};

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

// Whole-file helpers over a FileService: UTF-16LE text after a two-byte byte-order mark.
std::wstring ReadUtf16File(platform::FileService& files, const std::wstring& path);
void WriteUtf16FileWithMark(platform::FileService& files, const std::wstring& path, const std::wstring& text);

}  // namespace carvisk::tool
