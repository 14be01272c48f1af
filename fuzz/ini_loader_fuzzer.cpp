// libFuzzer target: any bytes as a configuration file must give a loaded file or the loader's error.
// The input is taken as the file itself: the first two bytes are the byte-order mark slot, and when
// the first byte is not FF the text is unscrambled first, as the library's scrambled load does.
#include <carvisk/protocol_constants.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/scramble.h"

namespace {

std::wstring TextOfFile(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    if (size <= 3) return text;
    const std::size_t units = (size - 2) / 2;
    text.resize(units);
    for (std::size_t i = 0; i < units; ++i) {
        text[i] = static_cast<wchar_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
    }
    return text;
}

// Blanks written before a comment stay part of a name, key or value, but the writer puts no
// comment back, so on reloading they are trailing blanks and dropped: such texts do not survive a
// save and reload unchanged, by design.
bool EndsInBlank(const std::wstring& s) {
    return !s.empty() && (s.back() == L' ' || s.back() == L'\t' || s.back() == L'\r' || s.back() == L'\n');
}

bool SurvivesSaving(const carvisk::CIniFile& ini) {
    for (const auto& [section, entries] : ini.AllSections()) {
        if (EndsInBlank(section)) return false;
        for (const auto& [key, value] : entries) {
            if (EndsInBlank(key) || EndsInBlank(value)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring text = TextOfFile(data, size);
    if (size > 0 && data[0] != 0xFF) carvisk::ScrambleText(text, carvisk::protocol::kScrambleSeed);

    carvisk::CIniFile ini;
    try {
        ini.LoadText(text, L"fuzz");
    } catch (const carvisk::CIniFileError& e) {
        if (e.Code() != carvisk::error_code::kIniSyntax) std::abort();
        return 0;
    }

    // Every stored entry answers its lookups.
    for (const auto& [section, entries] : ini.AllSections()) {
        for (const auto& [key, value] : entries) {
            (void)ini.GetString(section, key);
            (void)ini.GetInt(section, key, 0);
        }
    }
    if (!SurvivesSaving(ini)) return 0;
    // What Save writes reads back as the same sections.
    carvisk::CIniFile again;
    try {
        again.LoadText(ini.ToText(), L"fuzz");
    } catch (const carvisk::CError&) {
        std::abort();
    }
    if (again.AllSections() != ini.AllSections()) std::abort();
    return 0;
}
