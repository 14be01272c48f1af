// The library's `config` as the tool reads it (its caption, raw data mode), and the whole-file
// UTF-16 helpers of the tool's text files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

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

// The library configuration the tool reads: `config` beside the program, else the system-wide one
// (Linux: /etc/carvisk/config) when that exists.
std::wstring ToolConfigPath(platform::FileService& files, const std::wstring& programFolder);

// Whole-file helpers over a FileService: UTF-16LE text after a two-byte byte-order mark.
std::wstring ReadUtf16File(platform::FileService& files, const std::wstring& path);
void WriteUtf16FileWithMark(platform::FileService& files, const std::wstring& path, const std::wstring& text);

}  // namespace carvisk::tool
