// Every family's table against a block built from its layout facts: the common values land where
// they belong, the ones the family does not report stay "not reported" (also beside a reported 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "health_test_support.h"
#include "library/health/families.h"
#include "library/health/health_decoder.h"

namespace carvisk::health {
namespace {

using namespace test;

// Drives the decoder with one hand-made block per case and compares the whole set of common
// values, so a value that turns up where none is expected fails as well. Common holds the expected
// values, with an empty optional for "not reported", which differs from a reported 0. FamilyCase
// ties them to the manufacturer ID, argument and layout that RecordOf and MakeBlock turn into a
// record. A separate test walks the family catalogue itself and checks that its entries cannot
// compete for a block.
struct Common {
    std::optional<double> used{};
    std::optional<double> remaining{};
    std::optional<std::uint64_t> spare{};
    std::optional<std::uint64_t> initialBad{};
    std::optional<std::uint64_t> laterBad{};
    std::optional<std::uint64_t> min{};
    std::optional<std::uint64_t> avg{};
    std::optional<std::uint64_t> max{};
    std::optional<std::uint64_t> total{};
    std::optional<std::uint64_t> power{};
    std::optional<std::uint64_t> abnormal{};
    std::optional<std::string> firmware{};
    std::optional<std::string> product{};
};

// The ID goes into the CID. Cases with 0x00 rely on the block's signature, as that ID names no
// family. The layout's texts are string views, so they must point to storage that outlives the
// case, as the literals below do.
struct FamilyCase {
    const char* name;
    std::uint8_t manufacturerId;
    std::uint32_t arg;
    std::vector<Put> layout;
    Common expected;
    const char* ownField;  // one of the family's own fields, with its value as text
    std::string ownValue;
};

// Tries text, then integer, and takes what is left as a double; another alternative would make
// std::get throw. %g drops trailing zeros, so 1.5 prints as "1.5" and not "1.500000".
std::string ValueText(const FamilyField& field) {
    if (const auto* text = std::get_if<std::string>(&field.value)) return *text;
    if (const auto* number = std::get_if<std::uint64_t>(&field.value)) return std::to_string(*number);
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::get<double>(field.value));
    return text;
}

// Several expected values are derived, not copied. Longsys: 1500 becomes a wear of 1.5. Transcend:
// 30 becomes 3000 rated cycles. Kingston: 9997 becomes 99.97 %, four bytes of 6 add up to 24
// initial bad blocks, bytes 19 and 143 form firmware "19.143", and the maximum erase count 65538
// is 1 * 65536 + 2, which shows that it is wider than 16 bits. Expected zeros, such as ADATA's
// spare blocks, are fields the family does report.
const FamilyCase kCases[] = {
    {"SanDisk",
     0x03,
     0x00000001,
     {Txt(0, "DS"), Txt(2, "230415"), Be(8, 1, 7), Be(11, 1, 0x11), Be(14, 1, 2), Be(23, 3, 1234),
      Txt(49, "SanDisk Industrial")},
     {.used = 7, .power = 1234, .product = "SanDisk Industrial"},
     "manufacture_date",
     "230415"},
    {"SanDisk",
     0x03,
     0x00000001,  // WD's signature, past 100 % of its rated life
     {Txt(0, "DW"), Be(8, 1, 104)},
     {.used = 104, .power = 0},
     "generation",
     "0"},
    {"Longsys",
     0xAD,
     0x00000001,
     {Be(0, 2, 0x7058), Le(16, 4, 5), Le(20, 4, 2), Le(24, 8, 0x1'0000'0001), Le(32, 4, 40), Le(36, 4, 1500),
      Le(44, 4, 93)},
     {.remaining = 93, .spare = 40, .initialBad = 5, .laterBad = 2},
     "degree_of_wear",
     "1.5"},
    {"Innodisk",
     0x00,
     0x110005FD,
     {Txt(0, "LX"), Be(24, 1, 30), Be(25, 1, 4), Be(26, 1, 1), Be(27, 1, 3), Be(28, 4, 3), Be(32, 4, 1), Be(36, 4, 9),
      Be(40, 4, 5000), Be(44, 4, 4), Txt(53, "S16425i")},
     {.spare = 30,
      .initialBad = 4,
      .laterBad = 1,
      .min = 1,
      .avg = 4,
      .max = 9,
      .total = 5000,
      .abnormal = 3,
      .firmware = "S16425i"},
     "spare_utilization",
     "3"},
    {"ADATA",
     0x1D,
     0x110005F1,
     {Be(0, 2, 0x0941), Be(24, 2, 10), Be(27, 1, 34), Be(36, 4, 1), Be(40, 4, 2), Be(68, 2, 30), Be(70, 1, 100),
      Be(76, 4, 8), Txt(88, "SM2706"), Txt(128, "V0217")},
     {.remaining = 100,
      .spare = 0,
      .initialBad = 10,
      .laterBad = 0,
      .min = 0,
      .avg = 0,
      .max = 1,
      .total = 2,
      .power = 8,
      .firmware = "V0217"},
     "controller",
     "SM2706"},
    {"Transcend",
     0x74,
     0x110005F9,
     {Txt(0, "Transcend"), Be(26, 1, 2), Be(30, 2, 48), Be(32, 4, 3), Be(36, 4, 40), Be(40, 4, 90000), Be(44, 4, 12),
      Be(68, 2, 30), Be(70, 1, 97), Be(76, 4, 120), Txt(88, "SM2706"), Txt(128, "N0910")},
     {.remaining = 97,
      .spare = 48,
      .laterBad = 2,
      .min = 3,
      .avg = 12,
      .max = 40,
      .total = 90000,
      .power = 120,
      .firmware = "N0910"},
     "rated_cycles",
     "3000"},
    {"Micron",
     0x00,
     0x110005FB,
     {Txt(0, "ME"), Be(7, 1, 10), Be(8, 1, 20), Be(9, 1, 5)},
     {.used = 20},
     "slc_utilization",
     "5"},
    {"Swissbit",
     0x00,
     0x53420001,
     {Txt(0, "Sw"), Txt(32, "SBFW1.02"), Be(52, 4, 30), Be(56, 4, 90000), Be(60, 4, 20), Be(80, 1, 95), Be(88, 4, 100),
      Be(96, 4, 3), Be(116, 4, 77)},
     {.remaining = 95,
      .spare = 100,
      .laterBad = 3,
      .avg = 20,
      .max = 30,
      .total = 90000,
      .power = 77,
      .firmware = "SBFW1.02"},
     "system_spare_blocks",
     "0"},
    {"Kingston",
     0x41,
     0x00000021,
     {Be(0, 2, 0x983E), Be(11, 1, 19), Be(12, 1, 143), Be(16, 2, 12), Run(32, 4, 6), Be(64, 2, 9981), Be(80, 4, 100000),
      Be(96, 2, 9997), Be(98, 2, 1), Be(100, 2, 1), Be(102, 2, 2), Be(108, 2, 1), Be(112, 4, 16), Be(128, 2, 3),
      Be(184, 1, 2), Be(185, 1, 1)},
     {.remaining = 99.97,
      .spare = 12,
      .initialBad = 24,
      .laterBad = 3,
      .min = 1,
      .avg = 1,
      .max = 65538,
      .total = 100000,
      .power = 16,
      .abnormal = 3,
      .firmware = "19.143"},
     "good_block_rate",
     "99.81"},
};

class FamilyDecode : public testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyDecode, FillsTheCommonValuesFromItsLayout) {
    const FamilyCase& c = GetParam();
    RawRecord record = RecordOf(c.manufacturerId, c.arg, MakeBlock(c.layout));
    // A two-step read is accepted only along with the write that prepared it, so the record needs
    // that step too. Its data stays zero here.
    if (c.arg == kTwoStepReadArg) record.write = GenCmdBlock{kTwoStepWriteArg, {}};

    const HealthResult result = DecodeHealthRecord(record);

    // Stops the test here on failure, because the reading dereferenced next exists only for an
    // understood record.
    ASSERT_EQ(result.status, HealthStatus::Understood) << result.reason;
    const HealthReading& r = *result.reading;
    EXPECT_EQ(r.family, c.name);
    const Common& e = c.expected;
    EXPECT_EQ(r.lifeUsedPercent, e.used);
    // Compared with a tolerance of a few units in the last place, because a scaled value such as
    // 99.97 has no exact binary form. The life used values in the table are whole numbers and
    // compare exactly.
    if (e.remaining) {
        ASSERT_TRUE(r.lifeRemainingPercent);
        EXPECT_DOUBLE_EQ(*r.lifeRemainingPercent, *e.remaining);
    } else {
        EXPECT_FALSE(r.lifeRemainingPercent);
    }
    EXPECT_EQ(r.spareBlocks, e.spare);
    EXPECT_EQ(r.initialBadBlocks, e.initialBad);
    EXPECT_EQ(r.laterBadBlocks, e.laterBad);
    EXPECT_EQ(r.eraseCountMin, e.min);
    EXPECT_EQ(r.eraseCountAverage, e.avg);
    EXPECT_EQ(r.eraseCountMax, e.max);
    EXPECT_EQ(r.eraseCountTotal, e.total);
    EXPECT_EQ(r.powerCycles, e.power);
    EXPECT_EQ(r.abnormalPowerLosses, e.abnormal);
    EXPECT_EQ(r.firmware, e.firmware);
    EXPECT_EQ(r.product, e.product);
    // Searches by the name member through a projection. The assertion after it keeps the end
    // iterator from being dereferenced.
    const auto own = std::ranges::find(r.familyFields, std::string(c.ownField), &FamilyField::name);
    ASSERT_NE(own, r.familyFields.end()) << c.ownField;
    EXPECT_EQ(ValueText(*own), c.ownValue);
    EXPECT_EQ(result.blocks.size(), 1u);
    EXPECT_TRUE(result.blocks[0].problem.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, FamilyDecode, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FamilyCase>& info) {
                             // The index keeps the names unique, which GoogleTest demands: SanDisk
                             // occurs twice and becomes SanDisk0 and SanDisk1.
                             return std::string(info.param.name) + std::to_string(info.index);
                         });

// The choice is unique: no two one-step families answer the same argument with the same
// signature, and no manufacturer ID names two families.
TEST(FamilyCatalogue, ChoosesAtMostOneFamilyForAnyBlockAndId) {
    const auto families = Families();
    for (std::size_t i = 0; i < families.size(); ++i) {
        // Starting at i + 1 visits each pair once and never compares a family with itself.
        for (std::size_t j = i + 1; j < families.size(); ++j) {
            const Family& a = families[i];
            const Family& b = families[j];
            for (const std::uint8_t id : a.manufacturerIds) {
                EXPECT_EQ(std::ranges::count(b.manufacturerIds, id), 0) << a.name << " and " << b.name;
            }
            // Signatures can clash only between one-step families that answer the same argument.
            // The ID check above has already run for the pairs skipped here.
            if (a.twoStep || b.twoStep || a.readArg != b.readArg) continue;
            for (const std::string_view sa : a.signatures) {
                for (const std::string_view sb : b.signatures) {
                    // Tested in both directions, as a signature matches the start of a block: with
                    // "Tr" and "Tra" in two families, a block starting with "Tra" would fit both.
                    // Equal signatures are caught too.
                    EXPECT_FALSE(sa.starts_with(sb) || sb.starts_with(sa)) << a.name << " and " << b.name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace carvisk::health
