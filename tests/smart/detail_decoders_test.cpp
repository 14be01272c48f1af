/*
 * Feeds small hand-made tables to the decoders of a card's detail data and compares every decoded
 * entry. Raw 16-bit big-endian entries become erase counts, read counts or bad block marks, with
 * certain raw values standing for an invalid entry. Global read counts are built in two passes
 * over one vector, first the index and value pairs, then the remainders.
 */
#include <gtest/gtest.h>

#include <vector>

#include "library/smart/detail_decoders.h"

namespace carvisk::smart {
namespace {

// Big-endian 16-bit entries, as the firmware sends them.
std::vector<std::uint8_t> Table(std::initializer_list<std::uint16_t> entries) {
    std::vector<std::uint8_t> raw;
    for (std::uint16_t e : entries) {
        raw.push_back(static_cast<std::uint8_t>(e >> 8));
        raw.push_back(static_cast<std::uint8_t>(e));
    }
    return raw;
}

// A third value of 0 leaves the second one as the result. Otherwise the cases fit (first / third -
// 1) * fourth + second: 1000 / 100 - 1 = 9 gives 1036, and 0 / 100 - 1 wraps so that 10 - 3 = 7
// remains.
TEST(DetailDecoders, EntryCountWithAndWithoutGaps) {
    EXPECT_EQ(EntryCount({1000, 1000, 0, 5}), 1000u);
    EXPECT_EQ(EntryCount({1000, 1000, 100, 4}), 9u * 4u + 1000u);
    // The firmware's formula wraps in 32 bits; the caller bounds the result.
    EXPECT_EQ(EntryCount({0, 10, 100, 3}), 10u - 3u);
}

// An offset of 5 lifts 65533 to 65538, which stays below the cap of 100000. The raw value 0xFFFE
// is the invalid marker and takes no offset.
TEST(DetailDecoders, EraseCountsApplyOffsetUnlessTheSumPassesTheCap) {
    const auto raw = Table({0x0010, 0xFFFD, 0xFFFE, 0x0000});
    std::vector<std::uint32_t> out;
    DecodeEraseCounts(raw.data(), 4, 5, out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{21, 0xFFFD + 5, kInvalidEraseCount, 5}));
    // The vector still holds the earlier results, so decoding has to replace them and not append.
    DecodeEraseCounts(raw.data(), 4, 40000, out);
    EXPECT_EQ(out[0], 40016u);
    EXPECT_EQ(out[1], 0xFFFDu);  // 65533 + 40000 > 100000
    EXPECT_EQ(out[2], kInvalidEraseCount);
}

// Only 0xFFFE marks an invalid entry here; 0xFFFF is scaled like any other count.
TEST(DetailDecoders, NativeReadCountsScaleBy255) {
    const auto raw = Table({0x0002, 0xFFFE, 0xFFFF});
    std::vector<std::uint32_t> out;
    DecodeNativeReadCounts(raw.data(), 3, out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{510, kInvalidReadCount, 0xFFFFu * 255u}));
}

// The output keeps just the low byte, so 0x0102 also appears as 2 but is not counted: three 2s in
// the output, yet a result of 2.
TEST(DetailDecoders, RunTimeBadCountsOnlyTheWholeValueTwo) {
    const auto raw = Table({0x0002, 0x0102, 0x0001, 0x0002});
    std::vector<std::uint8_t> out;
    EXPECT_EQ(DecodeRunTimeBad(raw.data(), 4, out), 2u);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{2, 2, 1, 2}));
}

TEST(DetailDecoders, GlobalReadCountPairsAndRemainders) {
    // One index sector, one value sector, and a trailing index sector without a partner.
    std::vector<std::uint8_t> pairs(3 * 512, 0xFF);
    // Writes v as big-endian entry k of the given sector; an index and its value share the same k
    // in neighbouring sectors.
    auto put = [&](std::size_t sector, std::size_t k, std::uint16_t v) {
        pairs[sector * 512 + 2 * k] = static_cast<std::uint8_t>(v >> 8);
        pairs[sector * 512 + 2 * k + 1] = static_cast<std::uint8_t>(v);
    };
    put(0, 0, 1), put(1, 0, 3);        // entry 1 = 3 * 255
    put(0, 1, 4), put(1, 1, 0xFFFF);   // value 0xFFFF changes nothing
    put(0, 2, 5), put(1, 2, 7);        // index == N changes nothing
    put(0, 3, 0), put(1, 3, 2);        // entry 0 = 2 * 255
    put(2, 0, 2);                      // unpaired index sector is ignored
    std::vector<std::uint32_t> counts(5, kInvalidReadCount);
    ApplyGlobalReadCountPairs(pairs.data(), 3, counts);
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{510, 765, kInvalidReadCount, kInvalidReadCount, kInvalidReadCount}));

    // Three bytes serve five entries in turn: entry 0 gets 4 (510 + 4 = 514), entry 1 meets 0xFF,
    // and entry 3 would get 4 again but is invalid.
    const std::vector<std::uint8_t> remainder = {4, 0xFF, 9};
    ApplyGlobalReadCountRemainders(remainder.data(), remainder.size(), counts);
    // Remainder byte l mod M; 0xFF adds nothing; invalid entries stay invalid.
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{514, 765, kInvalidReadCount, kInvalidReadCount, kInvalidReadCount}));
}

TEST(DetailDecoders, MinimumAndMaximumSkipInvalidMarkers) {
    // With no valid entry, each search returns its starting value.
    EXPECT_EQ(MinValidEraseCount({kInvalidEraseCount, kInvalidEraseCount}), 0xFFFFFFFFu);
    EXPECT_EQ(MaxValidEraseCount({kInvalidEraseCount, kInvalidEraseCount}), 0u);
    EXPECT_EQ(MinValidEraseCount({7, kInvalidEraseCount, 3, 0xFFFFFFFFu}), 3u);
    EXPECT_EQ(MaxValidEraseCount({7, kInvalidEraseCount, 3, 0xFFFFFFFFu}), 7u);
}

}  // namespace
}  // namespace carvisk::smart
