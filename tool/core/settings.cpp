/*
 * Reads and rewrites the tool's settings file as UTF-16 text. Load lays the file's values over the
 * defaults. Save builds the whole text anew, so it first reads the file again to collect the
 * entries it does not own. The health thresholds are among those: they are loaded here, but Save
 * only carries them along as found in the file.
 */
#include "tool/core/settings.h"

#include <string>

#include "common/error.h"
#include "common/ini_file.h"

namespace carvisk::tool {

namespace {

std::wstring InFolder(const std::wstring& folder, const wchar_t* name) {
    return folder + platform::PathSeparator() + name;
}

double Threshold(CIniFile& ini, const wchar_t* key, double fallback) {
    // A missing key gives -1, which fails the range test and leaves the fallback; 0 and 100 pass,
    // 101 does not.
    const std::int32_t value = ini.GetInt(L"Health", key, -1);
    return value >= 0 && value <= 100 ? value : fallback;
}

}  // namespace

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
    // Stays empty when the file cannot be read, so the loops below then add nothing.
    CIniFile::Sections kept;
    try {
        CIniFile ini;
        ini.LoadText(ReadUtf16File(files, path), path);
        kept = ini.AllSections();
    } catch (const CError&) {
        // No readable file: a new one.
    }
    static constexpr const wchar_t* kOwnKeys[] = {L"Decimal 1 Display", L"Reader Type", L"Tag", L"Selected Index"};
    // Parallel to kOwnKeys: the two lists and the loop's count of 4 must change together. A
    // decimalDisplay of 5 is written as 1.
    const std::int32_t values[] = {decimalDisplay != 0 ? 1 : 0, 0, 0, selectedIndex};
    std::wstring text = L"[Common]\r\n";
    for (int i = 0; i < 4; ++i) text += std::wstring(kOwnKeys[i]) + L"=" + std::to_wstring(values[i]) + L";\r\n";
    CIniFile::Section& common = kept[L"Common"];
    // The tool's own keys are already in the text; left in the kept section, they would be written
    // a second time.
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
