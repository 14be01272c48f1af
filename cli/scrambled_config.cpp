/*
 * Turns the bytes of a scrambled configuration back into text and throws a CError at the first
 * check they fail. The byte-order mark and the even length are checked on the raw bytes; after
 * unscrambling come the units, the INI parse and the presence of a section. The text is returned
 * only once it has passed them all.
 */
#include "cli/scrambled_config.h"

#include "common/error.h"
#include "common/ini_file.h"
#include "common/ini_loader.h"
#include "common/scramble.h"
#include "common/text.h"

namespace carvisk::cli {
namespace {

[[noreturn]] void NotAConfiguration(const std::wstring& name, const std::wstring& why) {
    throw CError(error_code::kNotScrambledConfig,
                 L"[Error] : " + name + L" is not a scrambled configuration file: " + why + L".");
}

// Units no configuration text holds: control characters other than tab, CR and LF, the non-characters
// U+FFFE and U+FFFF, and halves of surrogate pairs without their other half.
bool Foreign(const std::wstring& text, std::size_t i) {
    // Masked to 16 bits, so the comparisons hold whatever the width and sign of wchar_t.
    const auto unit = static_cast<std::uint32_t>(text[i]) & 0xFFFFu;
    if (unit < 0x20) return unit != L'\t' && unit != L'\r' && unit != L'\n';
    if (unit == 0x7F || unit == 0xFFFE || unit == 0xFFFF) return true;
    const auto at = [&text](std::size_t k) { return static_cast<std::uint32_t>(text[k]) & 0xFFFFu; };
    // Each half is checked from its own side: D83D DE00 passes at both units, while D83D as the
    // last unit is foreign.
    if (unit >= 0xD800 && unit <= 0xDBFF) return i + 1 >= text.size() || at(i + 1) < 0xDC00 || at(i + 1) > 0xDFFF;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return i == 0 || at(i - 1) < 0xD800 || at(i - 1) > 0xDBFF;
    return false;
}

}  // namespace

std::wstring UnscrambleConfigFile(const Bytes& bytes, std::uint32_t seed, const std::wstring& name) {
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
        NotAConfiguration(name, L"it does not start with the byte-order mark FF FE every scrambled configuration has");
    }
    if (bytes.size() % 2 != 0) NotAConfiguration(name, L"it ends in half a UTF-16 unit");
    std::wstring text;
    text.reserve((bytes.size() - 2) / 2);
    // Low byte first, as FF FE says: 5B 00 becomes 0x005B. The even length checked above keeps
    // bytes[i + 1] in range.
    for (std::size_t i = 2; i < bytes.size(); i += 2)
        text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
    ScrambleText(text, seed);
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n') ++line;
        if (Foreign(text, i)) {
            NotAConfiguration(name, L"unscrambled, line " + std::to_wstring(line) + L" holds U+" +
                                        HexText<wchar_t>(static_cast<std::uint32_t>(text[i]) & 0xFFFFu, 4) +
                                        L", which no configuration text holds");
        }
    }
    CIniFile::Sections sections;
    try {
        CIniFileLoader(text, name).Load(sections);
    } catch (const CError& error) {
        NotAConfiguration(name, L"unscrambled, it is not INI text (" + error.Message() + L")");
    }
    // The parsed sections serve only this check; the caller gets the text itself.
    if (sections.empty()) NotAConfiguration(name, L"unscrambled, it holds no [section]");
    return text;
}

}  // namespace carvisk::cli
