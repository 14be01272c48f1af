// What the field's tools reported as success and must never be one here: garbage, another vendor's
// block, values no card can hold. Each is "not understood", with the reason, and its bytes kept.
#include <gtest/gtest.h>

#include <string>

#include "health_test_support.h"
#include "library/health/families.h"
#include "library/health/health_decoder.h"

namespace carvisk::health {
namespace {

using namespace test;

// Feeds the decoder records that are wrong in one chosen way and checks that it gives a reason
// instead of a reading, and hands the raw bytes back. TwoStep extends RecordOf with the matching
// write step, so that a two-step case fails for its intended defect and not for a missing write.
// Cases collects the records, and the first test runs through them. Two further tests cover a good
// block next to a bad one and a record with no block at all.
RawRecord TwoStep(std::uint8_t manufacturerId, const DataBlock& data) {
    RawRecord record = RecordOf(manufacturerId, kTwoStepReadArg, data);
    record.write = GenCmdBlock{kTwoStepWriteArg, {}};
    return record;
}

// The reason is matched by a part of its text, which ties each case to the check that should catch
// it.
struct GarbageCase {
    const char* name;
    RawRecord record;
    const char* reasonPart;
};

std::vector<GarbageCase> Cases() {
    DataBlock allFF;
    allFF.fill(0xFF);
    // The block itself is plausible, with 12 spare blocks, so the altered write argument is what
    // gets it refused. The next record does the same with the CID taken away.
    RawRecord wrongWrite = TwoStep(0x41, MakeBlock({Be(16, 2, 12)}));
    wrongWrite.write->arg = 0x11;
    RawRecord noCid = TwoStep(0x41, MakeBlock({Be(16, 2, 12)}));
    noCid.cid.reset();
    // The numbers sit beyond a limit: 65535 hundredths are 655.35 %, a minimum of 50 exceeds the
    // maximum of 40, a total of 39 is below a single block's 40, and 0xFFFFFF00 spares exceed the
    // 30,228,480 sectors of the CSD that RecordOf supplies. In the last case the literal is split
    // because a hex escape takes in all hex digits that follow, and the D of "Disk" is one.
    return {
        {"AllFF", RecordOf(0x03, 0x00000001, allFF), "all 0xFF"},
        {"AllZero", RecordOf(0x03, 0x00000001, DataBlock{}), "all zero"},
        {"TwoStepAllFF", TwoStep(0x41, allFF), "all 0xFF"},
        // Another vendor's reply to argument 1, which a SanDisk-only reading took as "199 % used".
        {"UnknownSignature", RecordOf(0x03, 0x00000001, MakeBlock({Be(0, 2, 0xA481), Be(8, 1, 199)})),
         "unknown signature 0xA4 0x81"},
        {"SignedButImplausible", RecordOf(0x03, 0x00000001, MakeBlock({Txt(0, "DS"), Be(8, 1, 199)})),
         "life_used is 199"},
        // An ADATA card also answers the Transcend argument, dressed as a Transcend block.
        {"CidNamesAnotherFamily", RecordOf(0x1D, 0x110005F9, MakeBlock({Txt(0, "Tr"), Be(70, 1, 90)})),
         "names ADATA, the block is signed as Transcend"},
        {"TwoStepIdOfNoTwoStepFamily", TwoStep(0x03, MakeBlock({Be(16, 2, 12)})), "names no two-step family"},
        {"TwoStepWithoutCid", noCid, "needs the card's CID"},
        {"TwoStepWrongWriteArg", wrongWrite, "write step's argument 0x00000011"},
        {"PercentOver100", TwoStep(0x41, MakeBlock({Be(96, 2, 65535)})), "life_remaining is 655.35"},
        {"EraseCountsOutOfOrder",
         RecordOf(0x74, 0x110005F9, MakeBlock({Txt(0, "Tr"), Be(32, 4, 50), Be(36, 4, 40), Be(40, 4, 900)})),
         "not in order"},
        {"TotalBelowMax", RecordOf(0x74, 0x110005F9, MakeBlock({Txt(0, "Tr"), Be(36, 4, 40), Be(40, 4, 39)})),
         "total erase count is below"},
        {"MoreSparesThanSectors", RecordOf(0x00, 0x53420001, MakeBlock({Txt(0, "Sw"), Be(88, 4, 0xFFFFFF00)})),
         "more spare blocks than the card has sectors"},
        {"TextNotText",
         RecordOf(0x03, 0x00000001,
                  MakeBlock({Txt(0, "DS"), Txt(49,
                                               "San\x01"
                                               "Disk")})),
         "product is not text"},
    };
}

TEST(NotUnderstood, GarbageIsNeverAReadingAndKeepsItsBytes) {
    for (const GarbageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const HealthResult result = DecodeHealthRecord(c.record);
        EXPECT_EQ(result.status, HealthStatus::NotUnderstood);
        EXPECT_FALSE(result.reading);
        EXPECT_NE(result.reason.find(c.reasonPart), std::string::npos) << result.reason;
        // Checked first, as the next line indexes the list. The bytes are compared with the input
        // to show that refusing a block does not alter it.
        ASSERT_EQ(result.record.genCmd.size(), 1u);
        EXPECT_EQ(result.record.genCmd[0].data, c.record.genCmd[0].data);
    }
}

TEST(NotUnderstood, AnUnderstoodBlockBesideGarbageIsTheReading) {
    DataBlock allFF;
    allFF.fill(0xFF);
    // The bad block comes first, so the decoder has to go on past it to find the reading.
    RawRecord record = RecordOf(0x74, 0x00000001, allFF);
    record.genCmd.push_back({0x110005F9, MakeBlock({Txt(0, "Tr"), Be(70, 1, 88)})});

    const HealthResult result = DecodeHealthRecord(record);

    ASSERT_EQ(result.status, HealthStatus::Understood);
    EXPECT_EQ(result.reading->family, "Transcend");
    EXPECT_EQ(result.reading->lifeRemainingPercent, 88.0);
    // Outcomes keep the order of the blocks in the record, and the refused one still has its own
    // entry and problem text.
    ASSERT_EQ(result.blocks.size(), 2u);
    EXPECT_EQ(result.blocks[0].problem, "the block is all 0xFF");
    EXPECT_EQ(result.blocks[1].family, "Transcend");
}

TEST(NotUnderstood, ARecordWithoutBlocksHasNoRecord) {
    RawRecord record;
    // The CID alone names a family here, but without a block there is nothing to decode: NoRecord,
    // not NotUnderstood.
    record.cid = CidOf(0x03);
    EXPECT_EQ(DecodeHealthRecord(record).status, HealthStatus::NoRecord);
}

}  // namespace
}  // namespace carvisk::health
