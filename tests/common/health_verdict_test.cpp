/*
 * Checks how JudgeHealth turns a card's wear figures into a level, four flags and lists of
 * reasons. Each case starts from the same healthy card and changes what it is about, so a
 * different verdict comes from that change alone. The second test moves the thresholds instead and
 * leaves the card as it is.
 */
#include "common/health_verdict.h"

#include <gtest/gtest.h>

namespace carvisk {
namespace {

// The baseline has to stay clear of each default threshold, or cases would fail for reasons of
// their own. Its 10 later bad blocks are 0.25 % of 4000, its 40 spares are plenty, and its largest
// erase count of 700 is far below the 3000 rated cycles.
HealthInputs HealthyCard() {
    HealthInputs in;
    in.lifeUsedPercent = 20.0;
    in.remainingLifePercent = 80.0;
    in.ratedCycles = 3000;
    in.totalPhysicalBlocks = 4000;
    in.initialBadBlocks = 20;
    in.laterBadBlocks = 10;
    in.spareBlocks = 40;
    in.minEraseCount = 500;
    in.maxEraseCount = 700;
    in.rawCounters = {3000, 2000, 1200000, 3, 400};
    return in;
}

TEST(HealthVerdict, LevelsAndFlagsAtTheThresholds) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(HealthInputs&);
        HealthLevel level;
        bool lifeLow, blocksBad, implausible, blocksWorn;
    };
    // Limits are tested on both sides. Life warns at exactly 10.0 but not at 10.01. Two percent of
    // 4000 blocks is 80, so 80 later bad blocks pass and 81 warn. An erase count of 3000 passes
    // and 3001 warns. With 3995 initial and 10 later bad blocks the sum is 4005, more than the
    // 4000 blocks there are. Implausible figures give Failing while the other three flags stay
    // false.
    const Case cases[] = {
        {"healthy", [](HealthInputs&) {}, HealthLevel::Ok, false, false, false, false},
        {"life at the warning threshold", [](HealthInputs& in) { in.remainingLifePercent = 10.0; },
         HealthLevel::Warning, true, false, false, false},
        {"life just above it", [](HealthInputs& in) { in.remainingLifePercent = 10.01; }, HealthLevel::Ok, false, false,
         false, false},
        {"life used up", [](HealthInputs& in) { in.remainingLifePercent = -5.0; }, HealthLevel::Failing, true, false,
         false, false},
        {"few spares", [](HealthInputs& in) { in.spareBlocks = 4; }, HealthLevel::Warning, false, true, false, false},
        {"no spares", [](HealthInputs& in) { in.spareBlocks = 0; }, HealthLevel::Failing, false, true, false, false},
        {"later bad blocks above 2 %", [](HealthInputs& in) { in.laterBadBlocks = 81; }, HealthLevel::Warning, false,
         true, false, false},
        {"later bad blocks at 2 %", [](HealthInputs& in) { in.laterBadBlocks = 80; }, HealthLevel::Ok, false, false,
         false, false},
        {"every counter 0xFFFFFFFF", [](HealthInputs& in) { in.rawCounters.assign(5, 0xFFFFFFFFu); },
         HealthLevel::Failing, false, false, true, false},
        {"life used 11 times the rating", [](HealthInputs& in) { in.lifeUsedPercent = 1100.0; }, HealthLevel::Failing,
         false, false, true, false},
        {"more bad blocks than blocks", [](HealthInputs& in) { in.initialBadBlocks = 3995; }, HealthLevel::Failing,
         false, false, true, false},
        {"no blocks", [](HealthInputs& in) { in.totalPhysicalBlocks = 0; }, HealthLevel::Failing, false, false, true,
         false},
        {"no rated cycles", [](HealthInputs& in) { in.ratedCycles = 0; }, HealthLevel::Failing, false, false, true,
         false},
        {"most erased block past the rated cycles", [](HealthInputs& in) { in.maxEraseCount = 3001; },
         HealthLevel::Warning, false, false, false, true},
        {"most erased block at the rated cycles", [](HealthInputs& in) { in.maxEraseCount = 3000; }, HealthLevel::Ok,
         false, false, false, false},
        {"smallest erase count above the largest", [](HealthInputs& in) { in.minEraseCount = 701; },
         HealthLevel::Failing, false, false, true, false},
        // Erase counts not asked for: the library leaves min 0xFFFFFFFF and max 0, which mean nothing.
        {"erase counts not read",
         [](HealthInputs& in) {
             // With the flag left true, a minimum above the maximum would be implausible, as in
             // the case of 701 against 700.
             in.blockEraseCountsRead = false;
             in.minEraseCount = 0xFFFFFFFFu;
             in.maxEraseCount = 0;
         },
         HealthLevel::Ok, false, false, false, false},
        {"erase counts not read: the most erased block is not judged",
         [](HealthInputs& in) {
             // 5000 is past the 3000 rated cycles and would warn if the counts had been read.
             in.blockEraseCountsRead = false;
             in.maxEraseCount = 5000;
         },
         HealthLevel::Ok, false, false, false, false},
    };
    for (const Case& c : cases) {
        // A fresh card for each case keeps one change from leaking into the next.
        HealthInputs in = HealthyCard();
        c.change(in);
        const HealthVerdict verdict = JudgeHealth(in, HealthThresholds{});
        EXPECT_EQ(verdict.level, c.level) << c.name;
        EXPECT_EQ(verdict.lifeLow, c.lifeLow) << c.name;
        EXPECT_EQ(verdict.blocksBad, c.blocksBad) << c.name;
        EXPECT_EQ(verdict.implausible, c.implausible) << c.name;
        EXPECT_EQ(verdict.blocksWorn, c.blocksWorn) << c.name;
        // Reasons must be present exactly when the level is not Ok, and implausible reasons
        // exactly when that flag is set.
        EXPECT_EQ(verdict.reasons.empty(), c.level == HealthLevel::Ok) << c.name;
        EXPECT_EQ(verdict.implausibleReasons.empty(), !c.implausible) << c.name;
    }
}

TEST(HealthVerdict, ThresholdsAreOptions) {
    HealthInputs in = HealthyCard();
    HealthThresholds strict;
    strict.lifeWarningPercent = 85.0;
    EXPECT_EQ(JudgeHealth(in, strict).level, HealthLevel::Warning);
    // The remaining life of 80 equals the limit, so the limit itself already counts as failing,
    // and failing outranks the warning at 85 that still applies.
    strict.lifeFailingPercent = 80.0;
    EXPECT_EQ(JudgeHealth(in, strict).level, HealthLevel::Failing);

    // The most erased block (700) against a share of the rated 3000 cycles.
    HealthThresholds worn;
    // 23 % of 3000 is 690, which 700 exceeds; 24 % is 720, which it does not reach.
    worn.wornBlockWarningPercent = 23.0;  // 690
    EXPECT_TRUE(JudgeHealth(in, worn).blocksWorn);
    worn.wornBlockWarningPercent = 24.0;  // 720
    EXPECT_FALSE(JudgeHealth(in, worn).blocksWorn);
}

}  // namespace
}  // namespace carvisk
