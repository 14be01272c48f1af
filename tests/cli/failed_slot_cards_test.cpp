// Which cards in built-in slots go to the SD command road after Carvisk's own road failed, on the
// simulated slots: after any failure, with the own road's error said beside a record not understood;
// after a refusal that protects only what the own road writes (a disk in use, the system's disk), only
// a record that is understood replaces it; never after a refusal that protects the card or the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/health_read.h"
#include "common/error_codes.h"
#include "platform/sim/sim_backend.h"
#include "sim/world.h"

namespace carvisk::cli {
namespace {

CardOutcome Failed(const char* drive, std::int32_t code) {
    CardOutcome outcome;
    outcome.drive = drive;
    outcome.errorCode = code;
    outcome.errorMessage = "refused for the test";
    return outcome;
}

TEST(FailedSlotCards, OnlyWhatTheRefusalAllowsGoesToTheSdCommandRoad) {
    const auto world = sim::LoadWorldFile(CARVISK_SLOTS_WORLD);
    const auto backend = platform::MakeSimBackendForWorld(world);
    struct Case {
        const char* what;
        const char* drive;
        std::int32_t code;
        bool replaced;
        bool commandsSent;
    } const cases[] = {
        {"not the own family's record", "/dev/mmcblk5", error_code::kIncorrectContents, true, true},
        {"not the own family's record, nor understood: said so", "/dev/mmcblk10", error_code::kIncorrectContents, true,
         true},
        {"a failed transfer: another family's record", "/dev/mmcblk5", error_code::kUsbTransaction, true, true},
        {"a failed transfer, and nothing understood: both said", "/dev/mmcblk10", error_code::kUsbTransaction, true,
         true},
        {"the disk in use: another family's record", "/dev/mmcblk5", error_code::kDiskInUse, true, true},
        {"the system's disk: another family's record", "/dev/mmcblk5", error_code::kSystemDriveRefused, true, true},
        {"the disk in use, and nothing understood: the refusal stays", "/dev/mmcblk10", error_code::kDiskInUse, false,
         true},
        {"a pending journal: nothing is sent", "/dev/mmcblk5", error_code::kJournalPending, false, false},
        {"no medium: nothing is sent", "/dev/mmcblk5", error_code::kNoMedium, false, false},
        {"not a card in a slot", "E:", error_code::kIncorrectContents, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<sim::SimSdCard> card = world->FindSdCard(platform::SystemTextToUtf16(c.drive));
        const std::size_t logged = card ? card->CommandLog().size() : 0;
        std::vector<CardOutcome> outcomes{Failed(c.drive, c.code)};
        HealthReadRequest base;
        const std::vector<HealthOutcome> health = ReadFailedSlotCards(*backend, base, outcomes);
        EXPECT_EQ(health.size(), c.replaced ? 1u : 0u);
        EXPECT_EQ(outcomes.size(), c.replaced ? 0u : 1u);
        EXPECT_EQ(card && card->CommandLog().size() > logged, c.commandsSent);
        if (c.replaced) {
            EXPECT_EQ(Understood(health.front()), std::string(c.drive) == "/dev/mmcblk5");
            EXPECT_EQ(health.front().device, c.drive);
            // A refusal that was overridden is said beside the record, and so is the own road's failure
            // beside a record that is not understood.
            const bool refusal = c.code == error_code::kDiskInUse || c.code == error_code::kSystemDriveRefused;
            const bool failure = c.code == error_code::kUsbTransaction && !Understood(health.front());
            EXPECT_EQ(health.front().problem.find("own road refused") != std::string::npos, refusal)
                << health.front().problem;
            EXPECT_EQ(health.front().problem.find("own road failed first") != std::string::npos, failure)
                << health.front().problem;
        }
    }
}

}  // namespace
}  // namespace carvisk::cli
