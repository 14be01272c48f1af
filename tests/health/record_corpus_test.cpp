// The committed corpus of raw records (data/records): each replays to the outcome written beside it
// (NAME.expect), so a change to a table or a check that alters a decoded record shows here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "library/health/health_decoder.h"
#include "library/health/hex_text.h"
#include "library/health/record_file.h"
#include "tests/support/file_text.h"

namespace carvisk::health {
namespace {

namespace fs = std::filesystem;

template <typename T>
std::string Shown(const std::optional<T>& value) {
    if (!value) return "not reported";
    if constexpr (std::is_same_v<T, std::string>) {
        return *value;
    } else if constexpr (std::is_same_v<T, double>) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", *value);
        return text;
    } else {
        return std::to_string(*value);
    }
}

std::string Summary(const HealthResult& result) {
    std::string text;
    const auto line = [&](const std::string& key, const std::string& value) { text += key + ": " + value + "\n"; };
    if (result.status != HealthStatus::Understood) {
        line("status", result.status == HealthStatus::NoRecord ? "no record" : "not understood");
        for (const BlockOutcome& block : result.blocks) {
            line("block " + FormatArgument(block.arg), block.family.empty() ? "none" : block.family);
        }
        return text;
    }
    const HealthReading& r = *result.reading;
    line("status", "understood");
    line("family", r.family);
    ForEachCommonField(r,
                       [&](const char* key, const char*, const char*, const auto& value) { line(key, Shown(value)); });
    return text;
}

TEST(RecordCorpus, EveryRecordReplaysToItsExpectedOutcome) {
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(CARVISK_TEST_DATA_DIR) / "records")) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const RecordParse parsed = ParseRecordFile(carvisk::test::ReadFileText(entry.path()));
        ASSERT_TRUE(parsed.record) << parsed.error;
        fs::path expected = entry.path();
        expected.replace_extension(".expect");
        EXPECT_EQ(Summary(DecodeHealthRecord(*parsed.record)), carvisk::test::ReadFileText(expected));
        // The file is what the writer writes: a saved record replays from itself unchanged.
        EXPECT_EQ(WriteRecordFile(*parsed.record), carvisk::test::ReadFileText(entry.path()));
        ++replayed;
    }
    EXPECT_GE(replayed, 14);
}

}  // namespace
}  // namespace carvisk::health
