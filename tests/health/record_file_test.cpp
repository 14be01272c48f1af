// The raw record file: what is written reads back the same, the serial number can be masked, and
// a malformed or oversized file is refused with the reason.
#include "library/health/record_file.h"

#include <gtest/gtest.h>

#include <string>

#include "health_test_support.h"
#include "library/health/card_identity.h"
#include "library/health/families.h"

namespace carvisk::health {
namespace {

using namespace test;

// Writes records to text and parses them back, then gives the parser files with one defect each.
// FullRecord fills the optional parts, so the round trip covers them, and puts a second block in
// front of the two-step one, so a change of order would show. ExpectSame compares two records part
// by part. The remaining tests cover masking of the serial number, records made from a bare block,
// and the text form of arguments.
RawRecord FullRecord() {
    RawRecord record = RecordOf(0x41, kTwoStepReadArg, MakeBlock({Be(16, 2, 12), Be(96, 2, 9997)}));
    record.genCmd.insert(record.genCmd.begin(), GenCmdBlock{0x110005F9, MakeBlock({Txt(0, "Tr")})});
    record.write = GenCmdBlock{kTwoStepWriteArg, {}};
    DataBlock ext{};
    ext[268] = 2;
    record.extCsd = ext;
    return record;
}

// A failed ASSERT returns from this helper only, not from the calling test. The size and presence
// checks have to come before the indexing and dereferencing they guard.
void ExpectSame(const RawRecord& a, const RawRecord& b) {
    EXPECT_EQ(a.cid, b.cid);
    EXPECT_EQ(a.csd, b.csd);
    EXPECT_EQ(a.extCsd, b.extCsd);
    ASSERT_EQ(a.genCmd.size(), b.genCmd.size());
    for (std::size_t i = 0; i < a.genCmd.size(); ++i) {
        EXPECT_EQ(a.genCmd[i].arg, b.genCmd[i].arg);
        EXPECT_EQ(a.genCmd[i].data, b.genCmd[i].data);
    }
    ASSERT_EQ(a.write.has_value(), b.write.has_value());
    if (a.write) {
        EXPECT_EQ(a.write->data, b.write->data);
    }
    EXPECT_EQ(a.serialMasked, b.serialMasked);
}

TEST(RecordFile, WhatIsWrittenReadsBackTheSame) {
    const RawRecord record = FullRecord();
    const std::string text = WriteRecordFile(record);
    // Pins the written form as well, prefix and upper-case digits, which a round trip alone would
    // not notice.
    EXPECT_NE(text.find("\"arg\": \"0x110005F9\""), std::string::npos) << text;

    const RecordParse parsed = ParseRecordFile(text);

    ASSERT_TRUE(parsed.record) << parsed.error;
    ExpectSame(*parsed.record, record);
}

TEST(RecordFile, MaskingZeroesTheSerialAndKeepsTheCidWellFormed) {
    RawRecord record = RecordOf(0x02, 1, DataBlock{});  // CID 02544d53413136474300 1af44c 0129e9
    MaskSerialNumber(record);
    // Bytes 9-12, 00 1a f4 4c, become zero while the date bytes 01 29 stay. The last byte goes
    // from e9 to a5 because it holds the CRC, which must fit the changed content.
    EXPECT_EQ(EncodeHex(*record.cid), "02544d534131364743000000000129a5");
    EXPECT_TRUE(record.serialMasked);

    const RecordParse parsed = ParseRecordFile(WriteRecordFile(record));
    ASSERT_TRUE(parsed.record);
    EXPECT_TRUE(parsed.record->serialMasked);
    EXPECT_EQ(parsed.record->cid, record.cid);

    RawRecord emmc = FullRecord();  // an eMMC keeps its serial one byte later
    MaskSerialNumber(emmc);
    // The cut shows bytes 8-14. Byte 13 tells the two layouts apart: it is 01 in the unmasked CID,
    // would stay so under the SD layout, and is zero here.
    EXPECT_EQ(EncodeHex(*emmc.cid).substr(16, 14), "43000000000029");  // bytes 10-13 zero, 13 too
}

TEST(RecordFile, MalformedFilesAreRefusedWithTheReason) {
    // A valid CID to start the cases below, so that each is refused for its own defect and not for
    // a missing "cid".
    const std::string cid = "\"cid\": \"" + EncodeHex(CidOf(3)) + "\"";
    // 1024 hex digits, the exact length of a 512-byte block.
    const std::string data = std::string(1024, 'a');
    const auto block = [&](const std::string& arg, const std::string& bytes) {
        return "{\"arg\": \"" + arg + "\", \"data\": \"" + bytes + "\"}";
    };
    // One block more than the 8 allowed, each of them valid by itself.
    std::string nineBlocks = "{" + cid + ", \"gen_cmd\": [";
    for (int i = 0; i < 9; ++i) {
        if (i > 0) nineBlocks += ',';
        nineBlocks += block("0x1", data);  // not `"," + block(...)`: GCC 12 -O3 warns of a false overlap there
    }
    nineBlocks += "]}";
    struct Case {
        std::string text;
        const char* errorPart;
    };
    // Some cases keep everything else right to reach one check: 31 zeros and a "g" have the proper
    // 32 characters, "zz" replaces two digits so the length stays 1024, and 0x110005F9A has one
    // digit too many for 32 bits. The last text also has an unknown key, so the size must be
    // checked before the keys.
    const Case cases[] = {
        {"not json", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {"{" + cid + ", \"gencmd\": []}", "unknown key \"gencmd\""},
        {"{" + cid + ", \"format\": \"other\"}", "\"format\""},
        {"{" + cid + ", \"version\": 2}", "\"version\" is not 1"},
        {"{\"csd\": \"" + EncodeHex(Csd16GB()) + "\"}", "no \"cid\""},
        {"{\"cid\": \"" + std::string(31, '0') + "\"}", "\"cid\" is not 32 hex digits"},
        {"{\"cid\": \"" + std::string(31, '0') + "g\"}", "\"cid\" is not 32 hex digits"},
        {"{\"cid\": 12}", "\"cid\" is not 32 hex digits"},
        {"{" + cid + ", \"ext_csd\": \"" + std::string(1022, '0') + "\"}", "\"ext_csd\" is not 1024"},
        {"{" + cid + ", \"gen_cmd\": {}}", "\"gen_cmd\" is not a list"},
        {nineBlocks, "more than 8 blocks"},
        {"{" + cid + ", \"gen_cmd\": [{\"arg\": \"0x1\"}]}", "gen_cmd[0] is not an object"},
        {"{" + cid + ", \"gen_cmd\": [" + block("110005F9", data) + "]}", "gen_cmd[0]: \"arg\""},
        {"{" + cid + ", \"gen_cmd\": [" + block("0x110005F9A", data) + "]}", "gen_cmd[0]: \"arg\""},
        {"{" + cid + ", \"gen_cmd\": [" + block("0x1", data.substr(2)) + "]}", "gen_cmd[0]: \"data\""},
        {"{" + cid + ", \"write\": " + block("0x10", "zz" + data.substr(2)) + "}", "\"write\": \"data\""},
        {"{" + cid + ", \"serial_masked\": 1}", "\"serial_masked\""},
        {"{" + cid + ", \"x\": \"" + std::string(kMaxRecordFileSize, ' ') + "\"}", "larger than 65536"},
    };
    for (const Case& c : cases) {
        const RecordParse parsed = ParseRecordFile(c.text);
        EXPECT_FALSE(parsed.record) << c.errorPart;
        // The refusal alone is not enough: the message must name the part at fault.
        EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error << " / " << c.errorPart;
    }
}

TEST(RecordFile, ABareBlockNeedsItsArgumentAndCid) {
    const DataBlock block = MakeBlock({Txt(0, "Tr")});
    const RecordParse parsed = RecordFromBareBlock(block, 0x110005F9, EncodeHex(CidOf(0x74)));
    ASSERT_TRUE(parsed.record) << parsed.error;
    EXPECT_EQ(parsed.record->cid, CidOf(0x74));
    ASSERT_EQ(parsed.record->genCmd.size(), 1u);
    EXPECT_EQ(parsed.record->genCmd[0].arg, 0x110005F9u);
    EXPECT_EQ(parsed.record->genCmd[0].data, block);

    // One byte short of a block, with a valid CID, so the length is what is refused. The call
    // after it turns this round: a whole block with a CID of two bytes.
    EXPECT_NE(RecordFromBareBlock(std::span(block).first(511), 1, EncodeHex(CidOf(3))).error.find("512 bytes"),
              std::string::npos);
    EXPECT_NE(RecordFromBareBlock(block, 1, "0203").error.find("CID"), std::string::npos);
}

TEST(RecordFile, ArgumentsAreHexWithTheirPrefix) {
    EXPECT_EQ(ParseArgument("0x110005F9"), 0x110005F9u);
    EXPECT_EQ(ParseArgument("0X1"), 1u);
    EXPECT_EQ(ParseArgument("0x"), std::nullopt);
    // Without a prefix the text is refused, not read as decimal 17 or as 0x17.
    EXPECT_EQ(ParseArgument("17"), std::nullopt);
    EXPECT_EQ(ParseArgument("0x1_0"), std::nullopt);
    // Padded to eight digits, whatever the value.
    EXPECT_EQ(FormatArgument(0x21), "0x00000021");
}

}  // namespace
}  // namespace carvisk::health
