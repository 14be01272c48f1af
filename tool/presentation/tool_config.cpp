/*
 * Reads the tool's settings from the library's configuration and offers whole-file UTF-16 reading
 * and writing. LoadConfig finds the file, reads it, undoes the scrambling and parses it, afresh on
 * each call; nothing is cached. Load and ReadVersionName both build on it but differ in which
 * errors they let out.
 */
#include "tool/presentation/tool_config.h"

#include "carvisk/protocol_constants.h"
#include "common/error.h"
#include "common/ini_file.h"
#include "common/io_file.h"
#include "common/scramble.h"
#include "common/system_config.h"

namespace carvisk::tool {

namespace {

CIniFile LoadConfig(platform::FileService& files, const std::wstring& programFolder) {
    const std::wstring path = ToolConfigPath(files, programFolder);
    std::wstring text = ReadUtf16File(files, path);
    // Must come before parsing: sections and keys are looked up in the text this leaves behind.
    ScrambleText(text, protocol::kScrambleSeed);
    CIniFile ini;
    ini.LoadText(text, path);
    return ini;
}

}  // namespace

std::wstring ToolConfigPath(platform::FileService& files, const std::wstring& programFolder) {
    return ConfigBesideOrSystem(files, programFolder);
}

std::wstring ReadUtf16File(platform::FileService& files, const std::wstring& path) {
    CIoFile file(files, path, platform::kAccessRead, platform::Disposition::OpenExisting, platform::kFlagsNormal,
                 platform::kShareRead | platform::kShareWrite | platform::kShareDelete);
    std::wstring text;
    file.ReadAllText(text);
    return text;
}

void WriteUtf16FileWithMark(platform::FileService& files, const std::wstring& path, const std::wstring& text) {
    CIoFile file(files, path, platform::kAccessWrite, platform::Disposition::CreateAlways, platform::kFlagsNormal,
                 platform::kShareRead | platform::kShareWrite | platform::kShareDelete);
    // The mark has to be the first thing written, as readers expect it at the start of the file.
    file.WriteByteOrderMark();
    file.WriteText(text);
}

ToolConfig ToolConfig::Load(platform::FileService& files, const std::wstring& programFolder) {
    // This and the Vendor ID lookup stand outside the try block, so their errors reach the caller;
    // only a missing caption is tolerated.
    CIniFile ini = LoadConfig(files, programFolder);
    (void)ini.GetInt(L"Authorization", L"Vendor ID");  // only its presence matters to the tool
    ToolConfig config;
    config.rawDataEnabled = ini.GetInt(L"Version", L"Raw Data En", 0) != 0;
    try {
        config.versionName = ini.GetString(L"Version", L"Version Name");
    } catch (const CError&) {
        // No caption.
    }
    return config;
}

std::wstring ToolConfig::ReadVersionName(platform::FileService& files, const std::wstring& programFolder) {
    // Here loading is inside the try block as well, so a CError from an unreadable file also ends
    // as an empty caption.
    try {
        CIniFile ini = LoadConfig(files, programFolder);
        return ini.GetString(L"Version", L"Version Name");
    } catch (const CError&) {
        return std::wstring();
    }
}

}  // namespace carvisk::tool
