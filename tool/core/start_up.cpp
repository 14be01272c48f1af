/*
 * Parses the options of an unattended run and makes the checks that come before a window.
 * ParseStartOptions walks the arguments once and tests rules that span several options after the
 * loop. It checks a drive index for its form only; NoSuchDriveText words the failure once the size
 * of the menu is known. The option texts stand apart from the parser, so a new option has to be
 * added to both.
 */
#include "tool/core/start_up.h"

#include <cwctype>

#include "common/error.h"
#include "common/error_codes.h"

namespace carvisk::tool {

namespace {

// Six digits at most keep the number at 999999 or below, so the later std::stol cannot overflow
// and its result fits an int. A sign is no digit, so "-1" is refused and cannot pass for the
// default that means the selected drive.
bool IsWholeNumber(const std::wstring& text) {
    if (text.empty() || text.size() > 6) return false;
    for (wchar_t c : text) {
        if (!std::iswdigit(c)) return false;
    }
    return true;
}

}  // namespace

// Built at the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<StartOptionText>& StartOptionTexts() {
    static const std::vector<StartOptionText> kTexts = {
        {L"screenshot", L"file",
         L"Read the selected drive after start, save the window as a PNG picture to <file> and quit. Messages go "
         L"to standard error instead of dialogs."},
        {L"read-at-start", L"", L"Read the selected drive as soon as the first detection completes."},
        {L"drive", L"index", L"With --screenshot or --read-at-start: read the drive at <index> of the drive menu."},
        {L"details", L"", L"With --screenshot or --read-at-start: open the details view of the reading."},
        {L"history", L"folder",
         L"Show the read card's life remaining over time in the details view, from its file in <folder> as "
         L"carvisk read --history keeps them."},
    };
    return kTexts;
}

// Stops at the first error, with the options read up to then still in the result, so a caller has
// to look at `error` before using them. When an option is repeated, the last value wins.
ParsedStartOptions ParseStartOptions(const std::vector<std::wstring>& arguments) {
    ParsedStartOptions parsed;
    StartOptions& o = parsed.options;
    bool driveGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::wstring word = arguments[i];
        std::wstring value;
        bool inlineValue = false;
        // Splits at the first equals sign only: "--history=a=b" gives the value "a=b". A word
        // without leading dashes stays whole.
        if (const std::size_t equals = word.find(L'='); word.rfind(L"--", 0) == 0 && equals != std::wstring::npos) {
            value = word.substr(equals + 1);
            word.resize(equals);
            inlineValue = true;
        }
        // Moves `i` past a separate value, so the loop does not take it for an option.
        // "--screenshot=" counts as having a value, an empty one, which is why the branches below
        // test for that themselves.
        const auto takeValue = [&](const wchar_t* name) -> bool {
            if (inlineValue) return true;
            if (i + 1 >= arguments.size()) {
                parsed.error = std::wstring(L"Missing value after '") + name + L"'.";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        if (word == L"--screenshot") {
            if (!takeValue(L"--screenshot")) return parsed;
            if (value.empty()) {
                parsed.error = L"--screenshot needs a file name.";
                return parsed;
            }
            o.screenshot = value;
        } else if (word == L"--drive") {
            if (!takeValue(L"--drive")) return parsed;
            if (!IsWholeNumber(value)) {
                parsed.error =
                    L"--drive takes the index of a drive in the drive menu (0, 1, ...), not '" + value + L"'.";
                return parsed;
            }
            o.drive = static_cast<int>(std::stol(value));
            driveGiven = true;
        } else if (word == L"--history") {
            if (!takeValue(L"--history")) return parsed;
            if (value.empty()) {
                parsed.error = L"--history needs a folder.";
                return parsed;
            }
            o.historyFolder = value;
        } else if (word == L"--read-at-start" && !inlineValue) {
            o.readAtStart = true;
        } else if (word == L"--details" && !inlineValue) {
            o.details = true;
        } else {
            const std::wstring shown = word.rfind(L"--", 0) == 0 ? word.substr(2) : word;
            parsed.error = L"Unknown option '" + shown + L"'.";
            return parsed;
        }
    }
    // Has to come before the check below: "--screenshot a.png --drive 1" is accepted only because
    // the screenshot has switched on readAtStart by then.
    if (o.Unattended()) o.readAtStart = true;
    if ((driveGiven || o.details) && !o.readAtStart) {
        parsed.error = L"--drive and --details go with --screenshot or --read-at-start.";
    }
    return parsed;
}

ToolConfig PrepareStart(platform::Backend& backend, const std::wstring& programFolder) {
    // Every file and drive call of a world that could not be loaded fails: say why, not which file.
    if (const std::string why = backend.WhyUnavailable(); !why.empty()) {
        throw CError(error_text::kCannotStart + platform::SystemTextToUtf16(why));
    }
    return ToolConfig::Load(backend.Files(), programFolder);
}

// Indexes count from 0, so with a menu of three drives the first one refused is 3.
std::wstring NoSuchDriveText(int drive, int menuSize) {
    return L"No drive at index " + std::to_wstring(drive) + L" of the drive menu: it lists " +
           std::to_wstring(menuSize) + (menuSize == 1 ? L" drive." : L" drives.");
}

}  // namespace carvisk::tool
