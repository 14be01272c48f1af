// A host program reading other families' health records through carvisk_health.h: the library
// loaded by file name, the three functions bound by name. Every record of the corpus decodes as the
// decoders' own test expects, and the simulated built-in slots' cards are read through the road.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "carvisk_health.h"
#include "tests/support/file_text.h"
#include "tests/support/host_library_test.h"

namespace carvisk::test {
namespace {

namespace fs = std::filesystem;

// The corpus's .expect form, made from the C record: "not reported" wherever the bit is clear.
std::string Summary(const CarviskHealthRecord& r) {
    std::string text;
    const auto line = [&](const char* key, const std::string& value) {
        text += std::string(key) + ": " + value + "\n";
    };
    // Without an understood record the summary is the status line alone, so leftover values in
    // other fields do not show up in it.
    if (r.status != CARVISK_HEALTH_UNDERSTOOD) {
        line("status", r.status == CARVISK_HEALTH_NO_RECORD ? "no record" : "not understood");
        return text;
    }
    const auto number = [&](std::uint32_t bit, double value) -> std::string {
        // The bit decides, not the value: a reported zero prints as "0", while a clear bit prints
        // "not reported" even if the field holds a number.
        if ((r.present & bit) == 0) return "not reported";
        char shown[32];
        // %g keeps six significant digits and drops trailing zeros, so 80.0 prints as "80" and
        // 98.273333 as "98.2733". The .expect files must be written in the same form.
        std::snprintf(shown, sizeof shown, "%g", value);
        return shown;
    };
    const auto words = [&](std::uint32_t bit, const char* value) {
        return (r.present & bit) == 0 ? std::string("not reported") : std::string(value);
    };
    line("status", "understood");
    line("family", r.family);
    line("life_used_percent", number(CARVISK_HEALTH_HAS_LIFE_USED, r.lifeUsedPercent));
    line("life_remaining_percent", number(CARVISK_HEALTH_HAS_LIFE_REMAINING, r.lifeRemainingPercent));
    // The rows stand in the order of the lines in the .expect files, since the texts are compared
    // whole. Each row pairs a presence bit with its member; a bit beside the wrong member would
    // report one field by another's presence.
    const struct {
        const char* key;
        std::uint32_t bit;
        std::uint64_t CarviskHealthRecord::*member;
    } counts[] = {
        {"spare_blocks", CARVISK_HEALTH_HAS_SPARE_BLOCKS, &CarviskHealthRecord::spareBlocks},
        {"initial_bad_blocks", CARVISK_HEALTH_HAS_INITIAL_BAD_BLOCKS, &CarviskHealthRecord::initialBadBlocks},
        {"later_bad_blocks", CARVISK_HEALTH_HAS_LATER_BAD_BLOCKS, &CarviskHealthRecord::laterBadBlocks},
        {"erase_count_min", CARVISK_HEALTH_HAS_ERASE_COUNT_MIN, &CarviskHealthRecord::eraseCountMin},
        {"erase_count_average", CARVISK_HEALTH_HAS_ERASE_COUNT_AVERAGE, &CarviskHealthRecord::eraseCountAverage},
        {"erase_count_max", CARVISK_HEALTH_HAS_ERASE_COUNT_MAX, &CarviskHealthRecord::eraseCountMax},
        {"erase_count_total", CARVISK_HEALTH_HAS_ERASE_COUNT_TOTAL, &CarviskHealthRecord::eraseCountTotal},
        {"power_cycles", CARVISK_HEALTH_HAS_POWER_CYCLES, &CarviskHealthRecord::powerCycles},
        {"abnormal_power_losses", CARVISK_HEALTH_HAS_ABNORMAL_POWER_LOSSES, &CarviskHealthRecord::abnormalPowerLosses},
    };
    for (const auto& c : counts) {
        line(c.key, (r.present & c.bit) == 0 ? std::string("not reported") : std::to_string(r.*c.member));
    }
    line("firmware", words(CARVISK_HEALTH_HAS_FIRMWARE, r.firmware));
    line("product", words(CARVISK_HEALTH_HAS_PRODUCT, r.product));
    return text;
}

// The corpus's lines up to the first block line: the C record names no blocks.
std::string WithoutBlockLines(const std::string& expected) {
    std::string kept;
    std::size_t at = 0;
    while (at < expected.size()) {
        const std::size_t end = expected.find('\n', at);
        // The line is taken with its newline, so the kept lines join up unchanged. A last line
        // without a newline is taken to the end of the text, and the loop stops after it.
        const std::string line = expected.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        // rfind with position 0 matches only at the start of the line, so "later_bad_blocks: 2"
        // stays and only lines that begin with "block " are dropped, wherever they stand.
        if (line.rfind("block ", 0) != 0) kept += line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return kept;
}

// A zeroed record with structSize filled in, as a caller must pass it: the library refuses a
// record whose size is too small.
CarviskHealthRecord Fresh() {
    CarviskHealthRecord record{};
    record.structSize = sizeof record;
    return record;
}

// Reads the simulated cards by device path. A test calls WriteSlotsWorld before Load, also when it
// only decodes text.
class HealthApi : public HostLibraryTest {
protected:
    void SetUp() override {
        const char* world = std::getenv("CARVISK_SIM");
        if (world == nullptr || *world == '\0') GTEST_SKIP() << "CARVISK_SIM names no world file (run through CTest)";
        worldFile_ = world;
    }
    void TearDown() override {
        // Released before the world file is removed, so the library is no longer using it.
        library_.reset();
        std::error_code ignored;
        fs::remove(worldFile_, ignored);
    }
    // Built-in slots with cards answering from corpus records, some with faults.
    void WriteSlotsWorld() {
        const fs::path records = fs::path(CARVISK_HEALTH_RECORDS);
        // The faults text is pasted directly behind the record's closing quote, so it is either
        // empty or starts with its own comma.
        const auto card = [&](const char* device, const char* record, const char* faults) {
            // generic_string writes the path with forward slashes; the backslashes of a Windows
            // path would be read as escapes in JSON.
            return std::string("{\"device\":\"") + device + "\",\"record\":\"" + (records / record).generic_string() +
                   "\"" + faults + "}";
        };
        std::ofstream out(worldFile_, std::ios::binary | std::ios::trunc);
        // All four cards answer from the same record, so any difference in their results comes
        // from the fault alone. The stream closes when the function returns, before the test loads
        // the library.
        out << "{\"sdCards\":[" << card("/dev/mmcblk5", "transcend-450i.json", "") << ","
            << card("/dev/mmcblk10", "transcend-450i.json", ",\"faults\":{\"allOnes\":true}") << ","
            << card("/dev/mmcblk12", "transcend-450i.json", ",\"faults\":{\"noAnswer\":true}") << ","
            << card("/dev/mmcblk17", "transcend-450i.json", ",\"faults\":{\"refused\":true}") << "]}";
    }
    fs::path worldFile_;
};

TEST_F(HealthApi, EveryCorpusRecordDecodesAsTheDecodersTestExpects) {
    WriteSlotsWorld();
    Load();
    EXPECT_EQ(CARVISK_BIND(CarviskHealthApiVersion)(), CARVISK_HEALTH_API_VERSION);
    const auto decode = CARVISK_BIND(CarviskDecodeHealthRecord);
    int decoded = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(CARVISK_HEALTH_RECORDS))) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = ReadFileText(entry.path());
        CarviskHealthRecord record = Fresh();
        // OK says that the text was a record the call could process, not that a decoder understood
        // it; that is in record.status, and such records pass here too.
        ASSERT_EQ(decode(text.data(), text.size(), &record), CARVISK_HEALTH_OK) << record.reason;
        fs::path expected = entry.path();
        // The expectation lies beside the record under the same name: transcend-450i.json is
        // compared with transcend-450i.expect.
        expected.replace_extension(".expect");
        EXPECT_EQ(Summary(record), WithoutBlockLines(ReadFileText(expected)));
        // Garbage is never a success, and carries no value.
        if (record.status != CARVISK_HEALTH_UNDERSTOOD) {
            EXPECT_EQ(record.present, 0u);
        }
        ++decoded;
    }
    // Guards against an empty run: with few or no .json files in the folder the loop would compare
    // little or nothing and still pass. Lower the number only when records are removed on purpose.
    EXPECT_GE(decoded, 14);
}

TEST_F(HealthApi, ReadsTheSlotsCardsAndSaysWhyNot) {
    WriteSlotsWorld();
    Load();
    const auto read = CARVISK_BIND(CarviskReadHealthRecord);
    CarviskHealthRecord record = Fresh();
    ASSERT_EQ(read("/dev/mmcblk5", &record), CARVISK_HEALTH_OK) << record.reason;
    EXPECT_EQ(record.status, CARVISK_HEALTH_UNDERSTOOD);
    EXPECT_STREQ(record.family, "Transcend");
    EXPECT_EQ(record.spareBlocks, 51u);
    // The record is understood although this value is absent; a caller must test the bit before it
    // uses lifeUsedPercent.
    EXPECT_EQ(record.present & CARVISK_HEALTH_HAS_LIFE_USED, 0u);

    // A status of -1 marks a call that fails itself: there the status is not compared, but the
    // record must give a reason. The first two calls succeed and tell the trouble through the
    // status.
    struct Case {
        const char* device;
        int result;
        int status;
    } const cases[] = {
        {"/dev/mmcblk10", CARVISK_HEALTH_OK, CARVISK_HEALTH_NOT_UNDERSTOOD},  // all 0xFF
        {"/dev/mmcblk12", CARVISK_HEALTH_OK, CARVISK_HEALTH_NO_RECORD},       // no answer
        {"/dev/mmcblk17", CARVISK_HEALTH_ACCESS_DENIED, -1},
        {"/dev/sdz", CARVISK_HEALTH_NOT_A_SLOT_CARD, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // A new record for each case, so a reason or status left by the case before cannot satisfy
        // the checks.
        record = Fresh();
        record.spareBlocks = 77;  // a stale value the call must clear
        EXPECT_EQ(read(c.device, &record), c.result) << record.reason;
        if (c.status >= 0) {
            EXPECT_EQ(record.status, c.status);
        } else {
            EXPECT_STRNE(record.reason, "");
        }
        // Holds for failed calls as well as for cards without a usable record: no bit is set and
        // the stale 77 is gone.
        EXPECT_EQ(record.present, 0u);
        EXPECT_EQ(record.spareBlocks, 0u);
    }
}

// Two kinds of refusal are kept apart: BAD_ARGUMENT for pointers and sizes the call cannot work
// with, BAD_RECORD for text that was passed properly but is no record.
TEST_F(HealthApi, RefusesBadArgumentsAndRecords) {
    WriteSlotsWorld();
    Load();
    const auto read = CARVISK_BIND(CarviskReadHealthRecord);
    const auto decode = CARVISK_BIND(CarviskDecodeHealthRecord);
    CarviskHealthRecord record = Fresh();
    EXPECT_EQ(read(nullptr, &record), CARVISK_HEALTH_BAD_ARGUMENT);
    EXPECT_EQ(read("/dev/mmcblk5", nullptr), CARVISK_HEALTH_BAD_ARGUMENT);
    // The length is not zero, so the null pointer cannot pass as an empty text.
    EXPECT_EQ(decode(nullptr, 3, &record), CARVISK_HEALTH_BAD_ARGUMENT);
    CarviskHealthRecord tooSmall = Fresh();
    tooSmall.structSize = 8;  // a caller that set no size, or a truncated struct
    EXPECT_EQ(read("/dev/mmcblk5", &tooSmall), CARVISK_HEALTH_BAD_ARGUMENT);
    // Well-formed JSON whose cid is not hexadecimal, so the refusal comes from the content and not
    // from the syntax.
    const std::string notARecord = "{\"cid\": \"zz\"}";
    EXPECT_EQ(decode(notARecord.data(), notARecord.size(), &record), CARVISK_HEALTH_BAD_RECORD);
    EXPECT_STRNE(record.reason, "");
    // 70 * 1024 is 71680 blanks: a long text without any record must end in a result code like any
    // other bad one.
    const std::string huge(70 * 1024, ' ');
    EXPECT_EQ(decode(huge.data(), huge.size(), &record), CARVISK_HEALTH_BAD_RECORD);
}

}  // namespace
}  // namespace carvisk::test
