/*
 * Checks how histogram bins become a chart: labelled bars in bin order, and a value axis that
 * reaches the highest bar in round steps.
 */
#include "tool/core/chart_model.h"

#include <gtest/gtest.h>

namespace carvisk::tool {
namespace {

TEST(ChartModel, OneLabelledBarPerBin) {
    // A bin is its lowest value, its highest value and its count.
    const ChartModel model = MakeChartModel(L"Erase", {{0, 10, 7}, {11, 11, 3}, {12, 4000000000u, 1}});
    ASSERT_EQ(model.bars.size(), 3u);
    EXPECT_EQ(model.bars[0].label, L"0-10");
    EXPECT_EQ(model.bars[1].label, L"11");  // a bin of one value
    EXPECT_EQ(model.bars[2].label, L"12-4000000000");
    EXPECT_EQ(model.bars[0].count, 7u);
    EXPECT_EQ(model.title, L"Erase");
}

struct AxisCase {
    std::uint32_t highest, step, maximum;
};

// The cases fit the smallest step of 1, 2 or 5 times a power of ten that needs at most five steps:
// 11 would take six steps of 2, so it gets 5 and ends at 15.
TEST(ChartModel, ValueAxisInRoundStepsAboveTheHighestBar) {
    const AxisCase cases[] = {
        {0, 1, 1},  // empty bins: an axis all the same
        {1, 1, 1},
        {5, 1, 5},
        {7, 2, 8},
        {10, 2, 10},
        {11, 5, 15},
        {3808, 1000, 4000},
        {4000000000u, 1000000000u, 4000000000u},  // no overflow near the top
    };
    for (const AxisCase& c : cases) {
        const ChartModel model = MakeChartModel(L"t", {{0, 1, c.highest}});
        EXPECT_EQ(model.axisStep, c.step) << c.highest;
        EXPECT_EQ(model.axisMaximum, c.maximum) << c.highest;
        EXPECT_GE(model.axisMaximum, c.highest);
    }
    const ChartModel none = MakeChartModel(L"Read count per block", {});
    EXPECT_TRUE(none.bars.empty());
    EXPECT_EQ(none.EmptyText(), L"Read count per block: the card reported no counters.");
}

}  // namespace
}  // namespace carvisk::tool
