/*
 * Checks how CQuantitative sorts counters into bins of neighbouring value ranges. Table owns the
 * counters and their kinds, runs one computation over them and returns the bins as plain Bin
 * values, which the tests compare with results worked out by hand or with rules such as gapless
 * bounds. The last test uses CQuantitative directly to check the view a host receives.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "library/statistics.h"

namespace carvisk {
namespace {

// A comparable copy of one bin, with both bounds inclusive. The defaulted comparison lets whole
// vectors be checked in a single expectation.
struct Bin {
    std::uint32_t lower, upper, count;
    bool operator==(const Bin&) const = default;
};

// GoogleTest finds this operator through the namespace of Bin and uses it to print mismatches as,
// for example, "7-8:2".
std::ostream& operator<<(std::ostream& out, const Bin& b) {
    return out << b.lower << "-" << b.upper << ":" << b.count;
}

// Counters with their kinds, kept alive for the histogram that points at them.
struct Table {
    std::vector<std::uint32_t> values;
    // Runs parallel to the values: entry i is the kind of counter i, so a list passed in must have
    // the same length.
    std::vector<std::uint16_t> kinds;

    explicit Table(std::vector<std::uint32_t> v, std::vector<std::uint16_t> k = {})
        : values(std::move(v)), kinds(std::move(k)) {
        // Without a list of kinds, every counter gets kind 1. The size is taken from the member
        // because the parameter has already been moved from.
        if (kinds.empty()) kinds.assign(values.size(), 1);
    }
    std::vector<Bin> Compute(std::uint16_t kind, std::uint32_t binCount, std::uint8_t unit = 1,
                             std::uint32_t ignore = 0xFFFFFFFE) const {
        CQuantitative q(values.data(), kinds.data(), static_cast<std::uint32_t>(values.size()), unit, ignore);
        q.Compute(kind, binCount);
        // The bins are copied out because the CQuantitative object ends with this function.
        std::vector<Bin> bins;
        for (std::uint32_t i = 0; i < q.BinCount(); ++i) bins.push_back({q.Bin(i).lowerBound, q.Bin(i).upperBound, q.Bin(i).count});
        return bins;
    }
};

// Both ends are included, so Range(0, 104) yields 105 values.
std::vector<std::uint32_t> Range(std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> v(to - from + 1);
    std::iota(v.begin(), v.end(), from);
    return v;
}

// The last bin ends at the largest counter and may differ in width from the others: 0 to 104 gives
// nine bins of 11 values and a last one of 6, while 5, 7, 8 gives 5-5, 6-6 and then 7-8. Empty
// bins such as 6-6 are kept.
TEST(CQuantitative, WorkedResults) {
    struct Case {
        std::vector<std::uint32_t> counters;
        std::vector<Bin> bins;
    };
    const Case cases[] = {
        {Range(0, 99),
         {{0, 9, 10}, {10, 19, 10}, {20, 29, 10}, {30, 39, 10}, {40, 49, 10},
          {50, 59, 10}, {60, 69, 10}, {70, 79, 10}, {80, 89, 10}, {90, 99, 10}}},
        {Range(0, 104),
         {{0, 10, 11}, {11, 21, 11}, {22, 32, 11}, {33, 43, 11}, {44, 54, 11},
          {55, 65, 11}, {66, 76, 11}, {77, 87, 11}, {88, 98, 11}, {99, 104, 6}}},
        {{5, 7, 8}, {{5, 5, 1}, {6, 6, 0}, {7, 8, 2}}},
        {{0, 3}, {{0, 0, 1}, {1, 1, 0}, {2, 3, 1}}},
        {{42}, {{42, 42, 1}}},
        // A span just over the bin count stops early: width 2, five bins.
        {Range(0, 10), {{0, 1, 2}, {2, 3, 2}, {4, 5, 2}, {6, 7, 2}, {8, 10, 3}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Table(c.counters).Compute(1, 10), c.bins) << c.counters.size() << " counters";
}

TEST(CQuantitative, InvalidMarkersAndUnselectedKindsStayOut) {
    // The erase-count marker neither counts nor widens the range.
    EXPECT_EQ(Table({3, 0xFFFFFFFE, 4}).Compute(1, 10), (std::vector<Bin>{{3, 3, 1}, {4, 4, 1}}));
    // Read counts use a lower marker; everything from it upwards is invalid.
    EXPECT_EQ(Table({0xFFFFE, 0xFFFFF, 9}).Compute(1, 10, 1, 0xFFFFE), (std::vector<Bin>{{9, 9, 1}}));

    // Kind 0 entries never take part; the range spans every non-zero kind, the counting only the
    // requested one (kind 0 asks for all non-zero kinds).
    const Table mixed({1, 2, 4, 50}, {1, 2, 1, 0});
    // The 50 has kind 0, so the range runs from 1 to 4. Kind 1 then counts the 1 and the 4, and
    // the bin 2-2 stays in the result with a count of 0.
    EXPECT_EQ(mixed.Compute(1, 10), (std::vector<Bin>{{1, 1, 1}, {2, 2, 0}, {3, 4, 1}}));
    EXPECT_EQ(mixed.Compute(2, 10), (std::vector<Bin>{{1, 1, 0}, {2, 2, 1}, {3, 4, 0}}));
    EXPECT_EQ(mixed.Compute(0, 10), (std::vector<Bin>{{1, 1, 1}, {2, 2, 1}, {3, 4, 1}}));
}

// A unit of 4 makes each counter stand for four blocks: the 1218 values from 17 to 1234 must add
// up to 4872. Each lower bound must follow directly on the previous upper bound, so no value falls
// between bins or into two of them.
TEST(CQuantitative, CountsPhysicalBlocksAndBinsNeverOverlap) {
    const Table table(Range(17, 1234));
    const auto bins = table.Compute(1, 10, 4);
    ASSERT_EQ(bins.size(), 10u);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        total += bins[i].count;
        if (i > 0) {
            EXPECT_EQ(bins[i].lower, bins[i - 1].upper + 1);
        }
    }
    EXPECT_EQ(bins.front().lower, 17u);
    EXPECT_EQ(bins.back().upper, 1234u);
    EXPECT_EQ(total, 4u * table.values.size());
}

// 0xFFFFFFFD is the largest counter below the invalid marker. Ten steps of 0x1999999A, the width
// needed to cover this range, would end at 0x100000004, so bounds computed in 32 bits could wrap
// and fall back to small values.
TEST(CQuantitative, RangeReachingTheTopOfThe32BitScaleStaysAscending) {
    const auto bins = Table({0, 0xFFFFFFFD}).Compute(1, 10);
    ASSERT_EQ(bins.size(), 10u);
    for (std::size_t i = 1; i < bins.size(); ++i) {
        EXPECT_EQ(bins[i].lower, bins[i - 1].upper + 1);
    }
    EXPECT_EQ(bins.back().upper, 0xFFFFFFFDu);
    EXPECT_EQ(bins.front().count + bins.back().count, 2u);
}

// Four ways to end up without bins: no counters, only counters at or above the marker, only
// entries of kind 0 even when all kinds are asked for, and a requested bin count of 0.
TEST(CQuantitative, NothingValidGivesNoBins) {
    EXPECT_TRUE(Table({}).Compute(1, 10).empty());
    EXPECT_TRUE(Table({0xFFFFFFFE, 0xFFFFFFFF}).Compute(1, 10).empty());
    EXPECT_TRUE(Table({5, 6}, {0, 0}).Compute(0, 10).empty());
    EXPECT_TRUE(Table({5, 6}).Compute(1, 0).empty());
}

TEST(CQuantitative, HostViewShowsTheSameObject) {
    const std::vector<std::uint32_t> values{5, 7, 8};
    const std::vector<std::uint16_t> kinds{1, 1, 1};
    CQuantitative q(values.data(), kinds.data(), 3, 2, 0xFFFFFFFE);
    EXPECT_EQ(q.HostView()->items, nullptr);
    EXPECT_EQ(q.HostView()->itemCount, 0u);
    q.Compute(1, 10);
    q.Compute(1, 10);  // recomputing replaces the bins
    const CarviskQuantitative* view = q.HostView();
    // The view is the object itself seen through the host's structure, not a copy, so both must
    // start at the same address.
    EXPECT_EQ(static_cast<const void*>(view), static_cast<const void*>(&q));
    ASSERT_EQ(view->itemCount, 3u);
    EXPECT_EQ(view->items, q.Bins());
    EXPECT_EQ(view->items[2].lowerBound, 7u);
    EXPECT_EQ(view->items[2].upperBound, 8u);
    // Two counters, 7 and 8, fall into this bin, and the unit of 2 doubles them to 4.
    EXPECT_EQ(view->items[2].count, 4u);
    // The caller's arrays are referenced, not copied, so they must outlive the object and any use
    // of its view.
    EXPECT_EQ(view->values, values.data());
    EXPECT_EQ(view->kinds, kinds.data());
    EXPECT_EQ(view->entryCount, 3u);
    EXPECT_EQ(view->unit, 2);
    EXPECT_EQ(view->ignoreValue, 0xFFFFFFFEu);
}

}  // namespace
}  // namespace carvisk
