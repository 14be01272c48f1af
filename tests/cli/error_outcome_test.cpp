// What a failed card's error turns into: the exit bit, the heading of its error line and the JSON
// error object all follow from the code's kind in the error registry.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/card_outcome.h"
#include "cli/reports.h"
#include "common/error_codes.h"

namespace carvisk::cli {
namespace {

TEST(FailedCard, ExitBitHeadingAndJsonFollowTheKind) {
    struct Case {
        std::int32_t code;
        int exitBit;
        const char* heading;
        const char* name;  // null: no name in the JSON
        const char* kind;
    };
    const Case cases[] = {
        {error_code::kDriveNotFound, kExitDeviceOpen, "Device could not be opened", "drive_not_found", "device_open"},
        {error_code::kSystemDriveRefused, kExitDeviceOpen, "Device could not be opened", "system_drive_refused",
         "device_open"},
        // The vendor reader's identify-card code and the journal's used to be the same number.
        {error_code::kIdentifyCard, kExitReadFailed, "Reading failed", "identify_card", "reader"},
        {error_code::kJournalPending, kExitReadFailed, "Reading refused", "journal_pending", "journal"},
        {error_code::kJournalFile, kExitReadFailed, "Reading refused", "journal_file", "journal"},
        {error_code::kIncorrectContents, kExitReadFailed, "Reading failed", "incorrect_contents", "card_content"},
        {-1, kExitReadFailed, "Reading failed", nullptr, "internal"},
    };
    for (const Case& c : cases) {
        CardOutcome outcome;
        outcome.drive = "E:";
        outcome.errorCode = c.code;
        outcome.errorMessage = "message";
        EXPECT_EQ(ExitBits(outcome), c.exitBit) << c.code;
        EXPECT_STREQ(FailureHeading(KindOf(c.code)), c.heading) << c.code;
        const nlohmann::json error = nlohmann::json::parse(DeviceJsonLine(outcome)).at("error");
        EXPECT_EQ(error.at("code").get<std::int32_t>(), c.code);
        EXPECT_EQ(error.at("kind").get<std::string>(), c.kind) << c.code;
        EXPECT_EQ(error.contains("name"), c.name != nullptr) << c.code;
        if (c.name != nullptr) {
            EXPECT_EQ(error.at("name").get<std::string>(), c.name);
        }
    }
}

// A card read whole: each reason of the verdict sets its bit, and a failing verdict its own, so a
// script tells a failing card from a warning with the same reason.
TEST(ReadCard, ExitBitsFollowTheVerdict) {
    struct Case {
        const char* what;
        HealthLevel level;
        bool lifeLow, blocksBad, blocksWorn, implausible;
        int bits;
    };
    const Case cases[] = {
        {"OK", HealthLevel::Ok, false, false, false, false, 0},
        {"few spare blocks", HealthLevel::Warning, false, true, false, false, kExitBlocksBad},
        {"no spare blocks", HealthLevel::Failing, false, true, false, false, kExitBlocksBad | kExitFailing},
        {"life low, blocks worn", HealthLevel::Warning, true, false, true, false, kExitLifeLow | kExitBlocksWorn},
        {"no life left", HealthLevel::Failing, true, false, false, false, kExitLifeLow | kExitFailing},
        {"implausible", HealthLevel::Failing, false, false, false, true, kExitReadFailed | kExitFailing},
    };
    for (const Case& c : cases) {
        CardOutcome outcome;
        outcome.success = true;
        outcome.verdict.level = c.level;
        outcome.verdict.lifeLow = c.lifeLow;
        outcome.verdict.blocksBad = c.blocksBad;
        outcome.verdict.blocksWorn = c.blocksWorn;
        outcome.verdict.implausible = c.implausible;
        EXPECT_EQ(ExitBits(outcome), c.bits) << c.what;
    }
}

// Values the card gives with trailing blanks (the flash ID) and empty values must not end a report line
// in a blank.
TEST(TextReport, NoLineEndsInABlank) {
    CardOutcome outcome;
    outcome.success = true;
    outcome.reading.flashIdText = "98 3A 98 A3 76 51 ";
    const std::string report = TextReport(outcome);
    std::istringstream lines(report);
    std::string line;
    bool flashIdShown = false;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "'" << line << "'";
        if (line.rfind("Flash ID:", 0) == 0) {
            flashIdShown = true;
            EXPECT_NE(line.find("98 3A 98 A3 76 51"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(flashIdShown) << report;
}

}  // namespace
}  // namespace carvisk::cli
