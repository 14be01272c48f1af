#include "cli/card_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace carvisk::cli {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStart = 1700000000;

std::string Line(std::int64_t time, double remaining, int laterBad, int erases) {
    return "{\"time_t\":" + std::to_string(time) +
           ",\"reading\":{\"derived\":{\"life_remaining_percent\":" + std::to_string(remaining) +
           ",\"later_bad_blocks\":" + std::to_string(laterBad) + ",\"total_erase_count\":" + std::to_string(erases) +
           "}}}\n";
}

TEST(CardHistory, SkipsDamagedLinesAndKeepsTheRest) {
    int skipped = 0;
    const std::string text =
        Line(kStart, 80.0, 1, 1000) + "{\"time_t\":17000\n" + "not json\n" + Line(kStart + kDay, 79.0, 2, 1100);
    const std::vector<HistoryPoint> points = LoadHistory(text, skipped);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(points[1].laterBadBlocks, 2u);
    EXPECT_EQ(points[1].totalEraseCount, 1100u);
}

// Times no reading can have (a damaged or forged line) are skipped like damaged lines: the forecast
// never computes with them, so no difference or sum of times can overflow.
TEST(CardHistory, TimesNoReadingCanHaveAreSkipped) {
    int skipped = 0;
    const std::string text =
        "{\"time_t\":-9223372036854775807,\"reading\":{\"derived\":{\"life_remaining_percent\":90,"
        "\"later_bad_blocks\":0,\"total_erase_count\":10}}}\n" +
        Line(kStart, 80.0, 0, 1000) + Line(kStart + kDay, 79.0, 0, 1100) +
        "{\"time_t\":9223372036854775807,\"reading\":{\"derived\":{\"life_remaining_percent\":11,"
        "\"later_bad_blocks\":0,\"total_erase_count\":2000}}}\n";
    const std::vector<HistoryPoint> points = LoadHistory(text, skipped);
    EXPECT_EQ(skipped, 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].unixTime, kStart);
    const WearForecast forecast = ForecastWear(points, 10.0);
    ASSERT_TRUE(forecast.possible) << forecast.why;
    EXPECT_EQ(forecast.thresholdUnixTime, kStart + kDay + 69 * kDay);

    // Points made by hand with such times are refused rather than computed with.
    HistoryPoint first, last;
    first.unixTime = INT64_MIN + 1;
    last.unixTime = INT64_MAX;
    last.totalEraseCount = 10;
    first.lifeRemainingPercent = 90.0;
    last.lifeRemainingPercent = 50.0;
    EXPECT_FALSE(ForecastWear({first, last}, 10.0).possible);
}

#ifndef _WIN32
// The history folder may be one others can write: a link planted at a card's history file name is
// refused, and the file it points to keeps its bytes.
TEST(CardHistory, AnAppendNeverGoesThroughAPlantedLink) {
    const std::filesystem::path folder = std::filesystem::current_path() / "scratch" / "CardHistory.planted";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "victim") << "precious";
    const CardOutcome outcome;
    std::filesystem::create_symlink(folder / "victim", folder / HistoryFileName(outcome));
    std::string error;
    EXPECT_FALSE(AppendHistory(folder.string(), outcome, kStart, error));
    EXPECT_FALSE(error.empty());
    std::ifstream in(folder / "victim");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "precious");
    std::filesystem::remove_all(folder);
}
#endif

TEST(CardHistory, ForecastsTheDateLifeReachesTheThreshold) {
    int skipped = 0;
    // 1 % of the life per day, 100 erases per day: from 79 % to 10 % takes 69 more days.
    const auto points = LoadHistory(
        Line(kStart, 80.0, 0, 1000) + Line(kStart + 5 * kDay, 75.5, 0, 1450) + Line(kStart + 10 * kDay, 70.0, 0, 2000),
        skipped);
    const WearForecast forecast = ForecastWear(points, 10.0);
    ASSERT_TRUE(forecast.possible) << forecast.why;
    EXPECT_FALSE(forecast.alreadyReached);
    EXPECT_DOUBLE_EQ(forecast.erasesPerDay, 100.0);
    EXPECT_DOUBLE_EQ(forecast.lifePercentPerDay, 1.0);
    EXPECT_EQ(forecast.thresholdUnixTime, kStart + 10 * kDay + 60 * kDay);
}

TEST(CardHistory, SaysWhenThereIsNothingToEstimate) {
    int skipped = 0;
    constexpr std::int64_t kHour = kMinimumForecastSpanSeconds;
    const struct {
        const char* name;
        std::string text;
        bool possible, reached, rates;
        const char* why;  // part of the reason; empty: none given
    } cases[] = {
        {"one reading", Line(kStart, 80.0, 0, 1000), false, false, false, "too few readings"},
        {"two readings in the same second", Line(kStart, 80.0, 0, 1000) + Line(kStart, 79.0, 0, 1100), false, false,
         false, "too few readings"},
        {"no erases between", Line(kStart, 80.0, 0, 1000) + Line(kStart + kDay, 80.0, 0, 1000), false, false, true,
         "not erased"},
        {"already below", Line(kStart, 12.0, 0, 1000) + Line(kStart + kDay, 9.0, 0, 1100), true, true, true, ""},
        // A hundred erases in three seconds would extrapolate to millions a day.
        {"seconds apart", Line(kStart, 80.0, 0, 1000) + Line(kStart + 3, 79.0, 0, 1100), false, false, false,
         "only 3 seconds, too short to extrapolate"},
        {"just under the minimum", Line(kStart, 80.0, 0, 1000) + Line(kStart + kHour - 1, 79.0, 0, 1100), false, false,
         false, "only 59 minutes"},
        {"already below, seconds apart", Line(kStart, 12.0, 0, 1000) + Line(kStart + 3, 9.0, 0, 1100), true, true,
         false, "too short"},
        {"exactly the minimum", Line(kStart, 80.0, 0, 1000) + Line(kStart + kHour, 79.0, 0, 1100), true, false, true,
         ""},
    };
    for (const auto& c : cases) {
        const WearForecast forecast = ForecastWear(LoadHistory(c.text, skipped), 10.0);
        EXPECT_EQ(forecast.possible, c.possible) << c.name;
        EXPECT_EQ(forecast.alreadyReached, c.reached) << c.name;
        EXPECT_EQ(forecast.ratesKnown, c.rates) << c.name;
        EXPECT_NE(forecast.why.find(c.why), std::string::npos) << c.name << ": " << forecast.why;
        EXPECT_EQ(forecast.why.empty(), std::string(c.why).empty()) << c.name << ": " << forecast.why;
    }
}

}  // namespace
}  // namespace carvisk::cli
