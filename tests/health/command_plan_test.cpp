// The safety rules of the GEN_CMD road, over every manufacturer ID: only allowed commands, a write
// only for a card whose CID names a two-step family and only right before its read in one batch.
#include "library/health/command_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "health_test_support.h"
#include "library/health/families.h"

namespace carvisk::health {
namespace {

using platform::SdCommandKind;

bool NamesTwoStepFamily(std::uint8_t id) {
    return std::ranges::any_of(Families(), [&](const Family& f) {
        return f.twoStep && std::ranges::find(f.manufacturerIds, id) != f.manufacturerIds.end();
    });
}

TEST(CommandPlan, EveryManufacturerIdGetsOnlySafeBatches) {
    std::uint8_t buffer[platform::kSdDataBlockSize];
    for (int id = 0; id < 256; ++id) {
        SCOPED_TRACE(id);
        const auto plan = PlanHealthRead(test::CidOf(static_cast<std::uint8_t>(id)), false, 5'000'000);
        ASSERT_FALSE(plan.empty());
        bool wrote = false;
        for (const PlannedBatch& batch : plan) {
            ASSERT_LE(batch.size(), platform::kMaxSdBatch);
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const PlannedCommand& c = batch[i];
                EXPECT_TRUE(platform::IsAllowedSdCommand({c.kind, c.arg, buffer, c.pauseAfterMicroseconds}));
                EXPECT_NE(c.kind, SdCommandKind::SendExtCsd);
                if (c.kind != SdCommandKind::GenCmdWrite) continue;
                wrote = true;
                ASSERT_EQ(i + 1, batch.size() - 1);  // the read follows in the same batch
                EXPECT_EQ(batch[i + 1].arg, kTwoStepReadArg);
                EXPECT_EQ(c.pauseAfterMicroseconds, platform::kMaxSdPauseMicroseconds);  // clamped
            }
        }
        EXPECT_EQ(wrote, NamesTwoStepFamily(static_cast<std::uint8_t>(id)));
    }
}

TEST(CommandPlan, ANamedFamilyGetsItsOneReadAndAnUnknownIdEachUnnamedSignedFamily) {
    const auto transcend = PlanHealthRead(test::CidOf(0x74), false, 0);
    ASSERT_EQ(transcend.size(), 1u);
    EXPECT_EQ(transcend[0][0].arg, 0x110005F9u);

    std::vector<std::uint32_t> args;
    for (const PlannedBatch& batch : PlanHealthRead(test::CidOf(0x00), false, 0)) args.push_back(batch[0].arg);
    EXPECT_EQ(args, (std::vector<std::uint32_t>{0x00000001, 0x110005FD, 0x110005FB, 0x53420001}));

    const auto emmc = PlanHealthRead(test::CidOf(0x41), true, 0);
    ASSERT_EQ(emmc.size(), 1u);
    EXPECT_EQ(emmc[0][0].kind, SdCommandKind::SendExtCsd);
}

}  // namespace
}  // namespace carvisk::health
