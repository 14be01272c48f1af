/*
 * Checks the conversion of integers to big-endian, for single values and for arrays, and the
 * resizing rules of the Bulk buffer. The conversion tests look at bytes in memory through memcpy,
 * so their main checks hold on a host of either byte order. The Bulk test takes one buffer through
 * empty, filled, same size, smaller and empty again, where each step relies on the state left by
 * the one before.
 */
#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "common/bulk.h"

namespace carvisk {
namespace {

// What lands in memory is big-endian on any host.
TEST(ByteOrder, ConvertedValuesLieInMemoryMostSignificantByteFirst) {
    const std::uint32_t v32 = ToBigEndian32(0x12345678u);
    const std::uint16_t v16 = ToBigEndian16(0xA1B2);
    unsigned char b32[4];
    unsigned char b16[2];
    std::memcpy(b32, &v32, 4);
    std::memcpy(b16, &v16, 2);
    EXPECT_EQ(b32[0], 0x12);
    EXPECT_EQ(b32[1], 0x34);
    EXPECT_EQ(b32[2], 0x56);
    EXPECT_EQ(b32[3], 0x78);
    EXPECT_EQ(b16[0], 0xA1);
    EXPECT_EQ(b16[1], 0xB2);
    // A little-endian host has to swap, so 0x1234 becomes 0x3412; a big-endian host would leave it
    // as it is. Converting twice gives the value back on both.
    if constexpr (std::endian::native == std::endian::little) {
        EXPECT_EQ(ToBigEndian16(0x1234), 0x3412);
        EXPECT_EQ(ToBigEndian32(0x12345678u), 0x78563412u);
    }
    EXPECT_EQ(ToBigEndian16(ToBigEndian16(0x1234)), 0x1234);
    EXPECT_EQ(ToBigEndian32(ToBigEndian32(0xCAFEF00Du)), 0xCAFEF00Du);
}

TEST(ByteOrder, ArrayFormConvertsExactlyCountValuesInPlace) {
    const unsigned char wire[] = {0x00, 0x01, 0x12, 0x34, 0xFF, 0x00};
    std::uint16_t words[3];
    std::memcpy(words, wire, sizeof words);
    ToBigEndian16(words, 2);
    EXPECT_EQ(words[0], 0x0001);
    EXPECT_EQ(words[1], 0x1234);
    // The third word is compared with its raw bytes in host order, since a count of 2 must leave
    // it unconverted.
    std::uint16_t untouched;
    std::memcpy(&untouched, wire + 4, 2);
    EXPECT_EQ(words[2], untouched);
}

TEST(Bulk, ResizeToANewCountReplacesTheMemoryAndTheSameCountKeepsIt) {
    Bulk<unsigned char> bytes;
    EXPECT_EQ(bytes.Count(), 0u);
    EXPECT_EQ(bytes.Data(), nullptr);

    bytes.Resize(16);
    ASSERT_NE(bytes.Data(), nullptr);
    EXPECT_EQ(bytes.Count(), 16u);
    *bytes.At(15) = 0x5A;
    const unsigned char* before = bytes.Data();
    bytes.Resize(16);
    EXPECT_EQ(bytes.Data(), before);
    EXPECT_EQ(*bytes.At(15), 0x5A);

    bytes.Resize(4);
    EXPECT_EQ(bytes.Count(), 4u);
    bytes.Resize(0);
    EXPECT_EQ(bytes.Data(), nullptr);
    EXPECT_EQ(bytes.Count(), 0u);

    Bulk<wchar_t> wide(3);
    EXPECT_EQ(wide.Count(), 3u);
    // The distance is 2 elements, so At steps by whole wchar_t values and not by bytes.
    EXPECT_EQ(wide.At(2) - wide.At(0), 2);
}

}  // namespace
}  // namespace carvisk
