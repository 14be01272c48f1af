// The unattended options both Tessaly views take.
#include "tool/core/start_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carvisk::tool {
namespace {

// Each row goes through ParseStartOptions once. The error text is compared in every row, the
// option fields only where the row expects to be understood, so a row with an error leaves the
// other members at their defaults.
TEST(StartOptions, BothViewsUnderstandTheSameCommandLines) {
    struct Case {
        std::vector<std::wstring> arguments;
        const wchar_t* error;  // empty: understood, with the fields below
        bool readAtStart = false;
        const wchar_t* screenshot = L"";
        int drive = -1;
        bool details = false;
        const wchar_t* history = L"";
    };
    // Options with a value are tried both as two arguments and joined by '='. The two forms fail
    // differently: '--history' with nothing after it misses its value, while '--history=' has one
    // that is empty. The screenshot rows expect readAtStart to be true though '--read-at-start'
    // isn't given, because a screenshot implies a reading.
    const Case cases[] = {
        {{}, L""},
        {{L"--read-at-start"}, L"", true},
        {{L"--screenshot", L"a b.png"}, L"", true, L"a b.png"},
        {{L"--screenshot=shot.png", L"--drive", L"2", L"--details"}, L"", true, L"shot.png", 2, true},
        {{L"--read-at-start", L"--drive=0"}, L"", true, L"", 0},
        {{L"--history", L"/var/lib/cards"}, L"", false, L"", -1, false, L"/var/lib/cards"},
        {{L"--history=h", L"--screenshot", L"s.png"}, L"", true, L"s.png", -1, false, L"h"},
        {{L"--history"}, L"Missing value after '--history'."},
        {{L"--history="}, L"--history needs a folder."},
        {{L"--drive", L"1"}, L"--drive and --details go with --screenshot or --read-at-start."},
        {{L"--details"}, L"--drive and --details go with --screenshot or --read-at-start."},
        {{L"--read-at-start", L"--drive", L"-1"},
         L"--drive takes the index of a drive in the drive menu (0, 1, ...), not '-1'."},
        {{L"--read-at-start", L"--drive", L"nine"},
         L"--drive takes the index of a drive in the drive menu (0, 1, ...), not 'nine'."},
        {{L"--read-at-start", L"--drive", L"99999999999"},
         L"--drive takes the index of a drive in the drive menu (0, 1, ...), not '99999999999'."},
        {{L"--screenshot"}, L"Missing value after '--screenshot'."},
        {{L"--screenshot="}, L"--screenshot needs a file name."},
        {{L"--read-at-start=yes"}, L"Unknown option 'read-at-start'."},
        {{L"--no-such-option"}, L"Unknown option 'no-such-option'."},
        {{L"picture.png"}, L"Unknown option 'picture.png'."},
    };
    for (const Case& c : cases) {
        std::wstring line;
        for (const std::wstring& a : c.arguments) line += a + L" ";
        // Names the failing row by its command line. Copying each wide character into a char is
        // enough because the arguments in the table are plain ASCII.
        SCOPED_TRACE(std::string(line.begin(), line.end()));
        const ParsedStartOptions parsed = ParseStartOptions(c.arguments);
        EXPECT_EQ(parsed.error, c.error);
        if (!parsed.error.empty()) continue;
        EXPECT_EQ(parsed.options.readAtStart, c.readAtStart);
        EXPECT_EQ(parsed.options.screenshot, c.screenshot);
        // Only a screenshot makes a run unattended: '--read-at-start' alone expects false here.
        EXPECT_EQ(parsed.options.Unattended(), !parsed.options.screenshot.empty());
        EXPECT_EQ(parsed.options.drive, c.drive);
        EXPECT_EQ(parsed.options.details, c.details);
        EXPECT_EQ(parsed.options.historyFolder, c.history);
    }
}

// The noun follows the count, so 3 gives "drives" and 1 gives "drive".
TEST(StartOptions, NoSuchDriveSaysHowManyTheMenuLists) {
    EXPECT_EQ(NoSuchDriveText(9, 3), L"No drive at index 9 of the drive menu: it lists 3 drives.");
    EXPECT_EQ(NoSuchDriveText(1, 1), L"No drive at index 1 of the drive menu: it lists 1 drive.");
}

}  // namespace
}  // namespace carvisk::tool
