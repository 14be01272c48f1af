// Tessaly's start-up, the same for both views: the command line's unattended options and the checks
// that come before any window (a world that could not be loaded, the library's `config`).
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tool/presentation/tool_config.h"

namespace carvisk::tool {

// One unattended option: its name without the dashes, its value's name (empty: a switch) and what
// --help says of it. Both views list these, in this order.
struct StartOptionText {
    const wchar_t* name;
    const wchar_t* valueName;
    const wchar_t* description;
};
const std::vector<StartOptionText>& StartOptionTexts();

struct StartOptions {
    bool readAtStart = false;    // --read-at-start, or implied by --screenshot
    std::wstring screenshot;     // --screenshot FILE: the picture to save once the reading shows; then quit
    int drive = -1;              // --drive N (or --drive=N): the drive menu's index to read; -1 the selected one
    bool details = false;        // --details: open the details view after the reading
    std::wstring historyFolder;  // --history DIR: the cards' history files for the details view's chart
    bool Unattended() const { return !screenshot.empty(); }
};

struct ParsedStartOptions {
    StartOptions options;
    std::wstring error;  // empty when the command line was understood
};

// The arguments after the program's name. Options the view handles itself (help, version, the
// toolkit's own) are not given here. An unknown option, a missing value, a --drive that is not a
// whole number from 0 on, or --drive/--details without --screenshot or --read-at-start is an error.
ParsedStartOptions ParseStartOptions(const std::vector<std::wstring>& arguments);

// Before any window: a world that could not be loaded ends the start with its reason, and the
// library's `config` beside the program is read (its CError ends the start).
ToolConfig PrepareStart(platform::Backend& backend, const std::wstring& programFolder);

// The drive index asked for is not in the menu the detection found: the unattended run's error.
std::wstring NoSuchDriveText(int drive, int menuSize);

}  // namespace carvisk::tool
