// The details view's history chart of the card just read: its file found by the card's identity in the
// history folder, and a note instead of a line where there is no readable file.
#include "tool/core/history_chart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/common/scratch_folder.h"

namespace carvisk::tool {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStart = 1700000000;  // 2023-11-14 22:13:20 UTC

std::string Line(std::int64_t time, double remaining, int erases) {
    return "{\"time_t\":" + std::to_string(time) +
           ",\"reading\":{\"derived\":{\"life_remaining_percent\":" + std::to_string(remaining) +
           ",\"later_bad_blocks\":0,\"total_erase_count\":" + std::to_string(erases) + "}}}\n";
}

class HistoryChartFiles : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(scratch_.Native("history")); }
    HistoryChartModel Chart(const std::wstring& product, std::uint32_t serial) {
        return MakeHistoryChart(backend_->Files(), scratch_.Path("history"), product, serial, 10.0);
    }
    carvisk::testing::ScratchFolder scratch_;
    std::unique_ptr<platform::Backend> backend_ = platform::MakeNativeBackend();
};

TEST_F(HistoryChartFiles, TheCardsOwnFileGivesTheLineTheForecastAndItsSentence) {
    // Another card's file beside it must not be taken.
    std::ofstream(scratch_.Native("history") / "SDDC08G-19088743.jsonl") << Line(kStart, 21.0, 1000) << "damaged\n"
                                                                         << Line(kStart + kDay, 20.0, 1100);
    std::ofstream(scratch_.Native("history") / "SDDC08G-1.jsonl") << Line(kStart, 99.0, 10);
    const HistoryChartModel chart = Chart(L"SDDC08G", 19088743);
    EXPECT_EQ(chart.title, L"Life remaining over time: SDDC08G-19088743");
    ASSERT_EQ(chart.history.points.size(), 2u);
    EXPECT_EQ(chart.note, L"Life remaining reaches 10.0 % around 2023-11-25 22:13 UTC.");
    EXPECT_TRUE(chart.forecast.shown);
    EXPECT_EQ(chart.axis.first, kStart);
    EXPECT_EQ(chart.axis.end, kStart + 3 * kDay);  // twice the one-day span on
}

TEST_F(HistoryChartFiles, NoReadableFileGivesANoteAndNoLine) {
    // A file larger than the chart reads: a sparse one, so the test writes nothing of it.
    const std::filesystem::path huge = scratch_.Native("history") / "BIG-7.jsonl";
    std::ofstream(huge).put('\n');
    std::filesystem::resize_file(huge, kMaxHistoryFileBytes + 1);
    struct Case {
        const wchar_t* product;
        std::uint32_t serial;
        std::wstring note;
    };
    const Case cases[] = {
        {L"SDDC08G", 5, L"No history of this card in " + scratch_.Path("history") + L" (SDDC08G-5.jsonl)."},
        {L"BIG", 7,
         L"The history file " + scratch_.Path("history") + platform::PathSeparator() +
             L"BIG-7.jsonl is too large to read."},
    };
    for (const Case& c : cases) {
        const HistoryChartModel chart = Chart(c.product, c.serial);
        EXPECT_EQ(chart.note, c.note);
        EXPECT_TRUE(chart.history.points.empty());
        EXPECT_FALSE(chart.forecast.shown);
        EXPECT_FALSE(chart.axis.anyReading);
    }
}

}  // namespace
}  // namespace carvisk::tool
