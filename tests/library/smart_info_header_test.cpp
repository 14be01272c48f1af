/*
 * Checks how CSmartInfoHeader turns a raw card record into an image whose multi-byte fields are in
 * host order. RawHeader writes the bytes, Converted() runs the conversion, and ImageU16() and
 * ImageU32() read the result at the same offsets. Further tests cover the exception for one
 * controller name and the bytes that must not change. The last test checks the kHeaderRecord field
 * table itself.
 */
#include "library/smart_info_header.h"

#include <gtest/gtest.h>

#include <random>

#include "support/raw_header.h"

namespace carvisk {
namespace {

using test::RawHeader;

TEST(CSmartInfoHeader, MultiByteFieldsBecomeHostOrderAtTheirOffsets) {
    RawHeader raw;
    // Written as plain bytes and not through U32(), so one check of the byte order does not rest
    // on the helper: 0x0BB8 is 3000.
    raw.Bytes(42, {0x00, 0x00, 0x0B, 0xB8});  // FlashPECycle 3000
    struct Field {
        std::size_t offset;
        int size;
        std::uint32_t value;
    };
    const Field fields[] = {
        {46, 4, 0x01020304}, {50, 2, 0x1122},     {52, 2, 0x3344},     {54, 2, 0x5566},  {57, 4, 0xA1B2C3D4},
        {61, 4, 0x0000FFFE}, {65, 4, 0x12345678}, {74, 2, 12},         {76, 2, 5},       {78, 4, 0xCAFEF00D},
        {82, 2, 0x1000},     {84, 2, 0x0203},     {86, 4, 0x87654321}, {90, 2, 0x0A0B},  {92, 2, 0x0C0D},
        {138, 2, 0xFFFE},    {140, 2, 0x0102},    {142, 2, 0x0304},    {144, 2, 0x0506}, {146, 4, 0x10203040},
        {150, 2, 0x5060},
    };
    for (const Field& f : fields) {
        if (f.size == 4)
            raw.U32(f.offset, f.value);
        else
            raw.U16(f.offset, static_cast<std::uint16_t>(f.value));
    }
    // Converted once with all fields filled, so a swap that reaches into a neighbouring field is
    // noticed. The hardware name is empty here, which makes the fields at 82 and 84 big-endian
    // too.
    const HeaderImage image = raw.Converted();
    EXPECT_EQ(ImageU32(image.data(), 42), 3000u);
    for (const Field& f : fields) {
        const std::uint32_t got = f.size == 4 ? ImageU32(image.data(), f.offset) : ImageU16(image.data(), f.offset);
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
}

TEST(CSmartInfoHeader, GapFieldsOfKD4731ControllersAreAlreadyLittleEndian) {
    struct Case {
        const char* hwName;
        std::uint16_t gapOffset;
    };
    const Case cases[] = {
        {"KD4731", 0x0010},      // taken as stored: 10 00 -> 16
        {"XKD4731-B2", 0x0010},  // anywhere in the name
        {"KD4730", 0x1000},      // any other name: big-endian, 4096
        {"", 0x1000},
    };
    for (const Case& c : cases) {
        RawHeader raw;
        raw.Text(3, c.hwName).Bytes(82, {0x10, 0x00}).Bytes(84, {0x02, 0x00});
        const HeaderImage image = raw.Converted();
        EXPECT_EQ(ImageU16(image.data(), 82), c.gapOffset) << c.hwName;
        // The second gap field follows the same rule as the first: 02 00 reads as 2 for KD4731 and
        // as 512 otherwise.
        EXPECT_EQ(ImageU16(image.data(), 84), c.gapOffset == 0x10 ? 0x0002 : 0x0200) << c.hwName;
    }
}

// The name range holds "AB", a zero and then "KD4731". What follows the zero does not count, so
// the gap field is converted as big-endian to 0x1000.
TEST(CSmartInfoHeader, NameTextEndsAtItsFirstZeroByte) {
    RawHeader raw;
    raw.Text(3, "AB").U8(5, 0).Text(6, "KD4731").Bytes(82, {0x10, 0x00});
    EXPECT_EQ(ImageU16(raw.Converted().data(), 82), 0x1000);
}

TEST(CSmartInfoHeader, SingleByteAndOpaqueRangesAreCopiedUnchanged) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::array<std::uint8_t, kHeaderSize> raw{};
    for (auto& b : raw) b = static_cast<std::uint8_t>(random());
    const CSmartInfoHeader header(raw.data());
    // Half-open ranges, the exact complement of the multi-byte fields listed in the first test. A
    // new multi-byte field has to be taken out here and added there.
    const std::pair<std::size_t, std::size_t> unchanged[] = {{0, 42}, {56, 57}, {69, 74}, {94, 138}, {152, 512}};
    for (auto [from, to] : unchanged) {
        for (std::size_t i = from; i < to; ++i) EXPECT_EQ(header.Image()[i], raw[i]) << "byte " << i;
    }
}

TEST(CSmartInfoHeader, SignatureTest) {
    RawHeader raw;
    EXPECT_TRUE(CSmartInfoHeader(raw.Data()).HasSignature());
    // Only the third byte differs, so the comparison has to reach the end of the signature.
    raw.U8(2, '1');
    EXPECT_FALSE(CSmartInfoHeader(raw.Data()).HasSignature());
}

}  // namespace
}  // namespace carvisk

namespace carvisk {
namespace {

// Walks the table with the end of the previous field in hand: gaps between fields are allowed,
// overlaps and wrong order are not. Swapped fields must be 2 or 4 bytes wide, and a field of pairs
// needs an even width so that no byte is left without a partner.
TEST(HeaderRecord, FieldsAreInOrderWithoutOverlapAndConvertibleWidths) {
    std::size_t end = 0;
    for (const HeaderField& field : kHeaderRecord) {
        EXPECT_GE(field.offset, end) << field.name;
        end = std::size_t{field.offset} + field.width;
        if (field.order == FieldOrder::BigEndian || field.order == FieldOrder::BigEndianUnlessKd4731) {
            EXPECT_TRUE(field.width == 2 || field.width == 4) << field.name;
        }
        if (field.order == FieldOrder::BigEndianPairs) {
            EXPECT_EQ(field.width % 2, 0) << field.name;
        }
    }
    EXPECT_LE(end, kHeaderSize);
    EXPECT_EQ(header_field::HeaderVersion.offset, 510);
    // The client mark must stop right before byte 508, which the session tests read back as the
    // write-protect status.
    EXPECT_EQ(header_field::ClientMark.offset + header_field::ClientMark.width, 508);
}

}  // namespace
}  // namespace carvisk
