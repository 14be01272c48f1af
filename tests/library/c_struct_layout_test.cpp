// The C structs of the published header as a host compiled for this target sees them: a 32-bit host
// (the shipped library's) and a 64-bit one lay out pointers and padding differently, and both must
// match what the library fills in.
#include <gtest/gtest.h>

#include <cstddef>

#include "carvisk.h"

namespace {

TEST(CStructLayout, StatisticsItemIsTwelveBytesOnEveryTarget) {
    EXPECT_EQ(sizeof(_STATISTICS_ITEM), 12u);
    EXPECT_EQ(offsetof(_STATISTICS_ITEM, upperBound), 0u);
    EXPECT_EQ(offsetof(_STATISTICS_ITEM, lowerBound), 4u);
    EXPECT_EQ(offsetof(_STATISTICS_ITEM, count), 8u);
    _STATISTICS_ITEM bins[3];
    EXPECT_EQ(reinterpret_cast<const char*>(&bins[2]) - reinterpret_cast<const char*>(&bins[0]), 24);
}

TEST(CStructLayout, QuantitativeMatchesThePointerSizeOfTheHost) {
    struct Layout {
        std::size_t items, itemCount, values, kinds, entryCount, unit, ignoreValue, size;
    };
    // 32-bit: 4-byte pointers, no padding before them. 64-bit: 8-byte pointers aligned to 8.
    const Layout expected = sizeof(void*) == 4 ? Layout{0, 4, 8, 12, 16, 20, 24, 28}
                                               : Layout{0, 8, 16, 24, 32, 36, 40, 48};
    EXPECT_EQ(offsetof(CarviskQuantitative, items), expected.items);
    EXPECT_EQ(offsetof(CarviskQuantitative, itemCount), expected.itemCount);
    EXPECT_EQ(offsetof(CarviskQuantitative, values), expected.values);
    EXPECT_EQ(offsetof(CarviskQuantitative, kinds), expected.kinds);
    EXPECT_EQ(offsetof(CarviskQuantitative, entryCount), expected.entryCount);
    EXPECT_EQ(offsetof(CarviskQuantitative, unit), expected.unit);
    EXPECT_EQ(offsetof(CarviskQuantitative, ignoreValue), expected.ignoreValue);
    EXPECT_EQ(sizeof(CarviskQuantitative), expected.size);
}

}  // namespace
