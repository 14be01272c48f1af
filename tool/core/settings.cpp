#include "tool/core/settings.h"

#include <memory>
#include <string>

#include "carvisk/protocol_constants.h"
#include "common/error.h"
#include "common/ini_file.h"
#include "common/scramble.h"
#include "tool/core/tool_folders.h"

namespace carvisk::tool {

namespace {

std::wstring InFolder(const std::wstring& folder, const wchar_t* name) {
    return folder + platform::PathSeparator() + name;
}

CIniFile LoadConfig(platform::FileService& files, const std::wstring& programFolder) {
    const std::wstring path = ToolConfigPath(files, programFolder);
    std::wstring text = ReadUtf16File(files, path);
    ScrambleText(text, protocol::kScrambleSeed);
    CIniFile ini;
    ini.LoadText(text, path);
    return ini;
}

double Threshold(CIniFile& ini, const wchar_t* key, double fallback) {
    const std::int32_t value = ini.GetInt(L"Health", key, -1);
    return value >= 0 && value <= 100 ? value : fallback;
}

}  // namespace

std::wstring ReadUtf16File(platform::FileService& files, const std::wstring& path) {
    std::unique_ptr<platform::File> file;
    if (files.Open(path, platform::kAccessRead, platform::Disposition::OpenExisting, platform::kFlagsNormal,
                   platform::kShareRead | platform::kShareWrite | platform::kShareDelete,
                   file) != platform::Status::Ok ||
        file == nullptr) {
        throw COpenFileError(path);
    }
    std::uint64_t size = 0;
    if (file->Size(size) != platform::Status::Ok || size > (64u << 20)) throw COpenFileError(path);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::uint32_t done = 0;
    if (size != 0 &&
        (file->Read(bytes.data(), static_cast<std::uint32_t>(size), done) != platform::Status::Ok || done != size)) {
        throw CError(error_code::kFile, L"[Error] : Cann't read file, " + path + L".");
    }
    std::wstring text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
}

void WriteUtf16FileWithMark(platform::FileService& files, const std::wstring& path, const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t unit : text) {
        const auto u = static_cast<std::uint16_t>(unit);
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    std::unique_ptr<platform::File> file;
    if (files.Open(path, platform::kAccessWrite, platform::Disposition::CreateAlways, platform::kFlagsNormal,
                   platform::kShareRead | platform::kShareWrite | platform::kShareDelete,
                   file) != platform::Status::Ok ||
        file == nullptr) {
        throw COpenFileError(path);
    }
    std::uint32_t done = 0;
    if (file->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done) != platform::Status::Ok ||
        done != bytes.size()) {
        throw CError(error_code::kFile, L"[Error] : Cann't write file, " + path + L".");
    }
}

ToolConfig ToolConfig::Load(platform::FileService& files, const std::wstring& programFolder) {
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
    try {
        CIniFile ini = LoadConfig(files, programFolder);
        return ini.GetString(L"Version", L"Version Name");
    } catch (const CError&) {
        return std::wstring();
    }
}

std::wstring UiSettings::PathIn(const std::wstring& programFolder) { return InFolder(programFolder, L"ui.ini"); }

UiSettings UiSettings::Load(platform::FileService& files, const std::wstring& programFolder) {
    UiSettings settings;
    try {
        const std::wstring path = PathIn(programFolder);
        CIniFile ini;
        ini.LoadText(ReadUtf16File(files, path), path);
        settings.decimalDisplay = ini.GetInt(L"Common", L"Decimal 1 Display", 0);
        settings.selectedIndex = ini.GetInt(L"Common", L"Selected Index", 0);
        settings.health.criticalBelow = Threshold(ini, L"Critical Below", settings.health.criticalBelow);
        settings.health.wornBelow = Threshold(ini, L"Worn Below", settings.health.wornBelow);
    } catch (const CError&) {
        // Missing or unreadable: the defaults stay.
    }
    return settings;
}

void UiSettings::Save(platform::FileService& files, const std::wstring& programFolder) const {
    const std::wstring path = PathIn(programFolder);
    CIniFile::Sections kept;
    try {
        CIniFile ini;
        ini.LoadText(ReadUtf16File(files, path), path);
        kept = ini.AllSections();
    } catch (const CError&) {
        // No readable file: a new one.
    }
    static constexpr const wchar_t* kOwnKeys[] = {L"Decimal 1 Display", L"Reader Type", L"Tag", L"Selected Index"};
    const std::int32_t values[] = {decimalDisplay != 0 ? 1 : 0, 0, 0, selectedIndex};
    std::wstring text = L"[Common]\r\n";
    for (int i = 0; i < 4; ++i) text += std::wstring(kOwnKeys[i]) + L"=" + std::to_wstring(values[i]) + L";\r\n";
    CIniFile::Section& common = kept[L"Common"];
    for (const wchar_t* key : kOwnKeys) common.erase(key);
    for (const auto& [key, value] : common) text += key + L"=" + value + L";\r\n";
    text += L"\r\n";
    for (const auto& [name, entries] : kept) {
        if (name == L"Common") continue;
        text += L"[" + name + L"]\r\n";
        for (const auto& [key, value] : entries) text += key + L"=" + value + L";\r\n";
        text += L"\r\n";
    }
    WriteUtf16FileWithMark(files, path, text);
}

}  // namespace carvisk::tool
