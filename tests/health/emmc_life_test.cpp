// The eMMC's life time estimates and pre-EOL information from EXT_CSD bytes 267-269.
#include "library/health/emmc_life.h"

#include <gtest/gtest.h>

#include "health_test_support.h"
#include "library/health/health_decoder.h"

namespace carvisk::health {
namespace {

using namespace test;

// Decodes EXT_CSD images that differ in revision, pre-EOL byte and the two life time estimates,
// and checks the reading or the reason for having none. Emmc builds such an image together with a
// CID, and Own picks a named family field out of the resulting reading. The last test gives the
// same values as sysfs text and expects the same life figure as from the register.
RawRecord Emmc(std::uint8_t revision, std::uint8_t preEol, std::uint8_t a, std::uint8_t b) {
    RawRecord record;
    RegisterBytes cid{};
    DecodeHex("150100514533324d4207a1b2c3d4e500", cid);  // an eMMC CID: product "QE32MB"
    record.cid = cid;
    DataBlock ext{};
    ext[192] = revision;
    ext[267] = preEol;
    ext[268] = a;
    ext[269] = b;
    ext[0] = 0x01;  // some other byte set, as on any card
    record.extCsd = ext;
    return record;
}

// The fallback text makes an absent field fail the comparison with a readable message. The field
// must hold a string: std::get throws for a number.
std::string Own(const HealthReading& reading, const char* name) {
    for (const FamilyField& field : reading.familyFields) {
        if (field.name == name) return std::get<std::string>(field.value);
    }
    return "missing";
}

TEST(EmmcLife, TheLargerEstimateGivesLifeUsed) {
    const HealthResult result = DecodeHealthRecord(Emmc(8, 1, 0x02, 0x03));
    ASSERT_EQ(result.status, HealthStatus::Understood) << result.reason;
    const HealthReading& r = *result.reading;
    EXPECT_EQ(r.family, "eMMC");
    // Each estimate counts steps of 10 %, and the upper end of the larger one is taken: 0x03
    // stands for 20-30 %, so 30.
    EXPECT_EQ(r.lifeUsedPercent, 30.0);
    EXPECT_EQ(Own(r, "pre_eol"), "normal");
    EXPECT_EQ(Own(r, "life_time_estimate_a"), "10-20 %");
    EXPECT_EQ(Own(r, "life_time_estimate_b"), "20-30 %");
    EXPECT_EQ(r.product, "QE32MB");
    EXPECT_FALSE(r.spareBlocks);
}

TEST(EmmcLife, PastRatedLifeAndUrgentPreEol) {
    const HealthResult result = DecodeHealthRecord(Emmc(7, 3, 0x0B, 0x00));
    ASSERT_EQ(result.status, HealthStatus::Understood);
    // 0x0B is 11 steps, hence 110: the figure is not capped at 100. The other estimate, 0x00, is
    // undefined and does not take part.
    EXPECT_EQ(result.reading->lifeUsedPercent, 110.0);
    EXPECT_EQ(Own(*result.reading, "pre_eol"), "urgent");
    EXPECT_EQ(Own(*result.reading, "life_time_estimate_a"), "past its rated life");
    EXPECT_EQ(Own(*result.reading, "life_time_estimate_b"), "not defined");
}

TEST(EmmcLife, OnlyPreEolLeavesLifeUsedNotReported) {
    const HealthResult result = DecodeHealthRecord(Emmc(8, 2, 0, 0));
    ASSERT_EQ(result.status, HealthStatus::Understood);
    // Both estimates are 0, so no figure can be derived, and an empty optional keeps that apart
    // from 0 % used. The pre-EOL value alone still makes a reading.
    EXPECT_FALSE(result.reading->lifeUsedPercent);
    EXPECT_EQ(Own(*result.reading, "pre_eol"), "warning");
}

TEST(EmmcLife, WhatIsNotAReading) {
    struct Case {
        RawRecord record;
        HealthStatus status;
        const char* reasonPart;
    };
    RawRecord allFF = Emmc(8, 1, 1, 1);
    // Overwrites the whole block, the revision and the marker at byte 0 included.
    allFF.extCsd->fill(0xFF);
    RawRecord allZero = Emmc(8, 1, 1, 1);
    allZero.extCsd->fill(0x00);
    // Values just outside the range: revision 6 where 7 is accepted, estimate 0x0C after 0x0B,
    // pre-EOL 4 after 3. The all-zero block also has revision 0, so the check for a uniform block
    // has to win over the revision check, or the status would be NoRecord. The second case has
    // zero health bytes but a valid revision, and so counts as a card that defines none.
    const Case cases[] = {
        {Emmc(6, 1, 2, 2), HealthStatus::NoRecord, "revision 6"},
        {Emmc(8, 0, 0, 0), HealthStatus::NoRecord, "defines none"},
        {Emmc(8, 1, 0x0C, 1), HealthStatus::NotUnderstood, "no eMMC defines"},
        {Emmc(8, 4, 1, 1), HealthStatus::NotUnderstood, "no eMMC defines"},
        {allFF, HealthStatus::NotUnderstood, "all 0xFF"},
        {allZero, HealthStatus::NotUnderstood, "all zero"},
    };
    for (const Case& c : cases) {
        const HealthResult result = DecodeHealthRecord(c.record);
        EXPECT_EQ(result.status, c.status) << c.reasonPart;
        EXPECT_FALSE(result.reading);
        EXPECT_NE(result.reason.find(c.reasonPart), std::string::npos) << result.reason;
    }
}

// The kernel shows the same bytes in sysfs: the same reading as from the EXT_CSD, and nothing from
// text of another form.
TEST(EmmcLife, SysfsGivesWhatTheExtCsdGives) {
    const std::optional<RegisterBytes> cid = Emmc(8, 1, 2, 3).cid;
    const EmmcLife fromSysfs = DecodeEmmcSysfsLife("0x02 0x03\n", "0x01\n", cid);
    const EmmcLife fromExtCsd = DecodeEmmcLife(*Emmc(8, 1, 2, 3).extCsd, cid);
    ASSERT_EQ(fromSysfs.status, EmmcLifeStatus::Understood) << fromSysfs.problem;
    EXPECT_EQ(fromSysfs.reading.lifeUsedPercent, fromExtCsd.reading.lifeUsedPercent);
    EXPECT_EQ(Own(fromSysfs.reading, "life_time_estimate_b"), "20-30 %");
    EXPECT_EQ(fromSysfs.reading.product, "QE32MB");
    // Neither the trailing newline nor the CID is required.
    EXPECT_EQ(DecodeEmmcSysfsLife("0x0b 0x00", "0x03", std::nullopt).reading.lifeUsedPercent, 110.0);
    EXPECT_EQ(DecodeEmmcSysfsLife("0x00 0x00\n", "0x00\n", cid).status, EmmcLifeStatus::NotKept);
    // Wrong counts of values, a missing prefix, a bad digit, a doubled space, three digits, and
    // well-formed numbers out of range. None may yield a partial reading.
    const struct {
        const char* lifeTime;
        const char* preEol;
    } unreadable[] = {
        {"", "0x01"},           {"0x01", "0x01"},       {"0x01 0x02 0x03", "0x01"}, {"1 2", "0x01"},
        {"0x01 0x02", ""},      {"0x01 0x02", "0x0g"},  {"0x01 0x0c", "0x01"},      {"0x01 0x02", "0x04"},
        {"0x01  0x02", "0x01"}, {"0x123 0x01", "0x01"},
    };
    for (const auto& c : unreadable) {
        EXPECT_EQ(DecodeEmmcSysfsLife(c.lifeTime, c.preEol, cid).status, EmmcLifeStatus::NotUnderstood)
            << "'" << c.lifeTime << "' '" << c.preEol << "'";
    }
}

}  // namespace
}  // namespace carvisk::health
