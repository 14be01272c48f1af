#include "common/wear_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace carvisk {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStart = 1700000000;

std::string Line(std::int64_t time, double remaining, int laterBad, int erases) {
    return "{\"time_t\":" + std::to_string(time) +
           ",\"reading\":{\"derived\":{\"life_remaining_percent\":" + std::to_string(remaining) +
           ",\"later_bad_blocks\":" + std::to_string(laterBad) + ",\"total_erase_count\":" + std::to_string(erases) +
           "}}}\n";
}

TEST(WearHistory, SkipsDamagedLinesAndKeepsTheRest) {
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
TEST(WearHistory, TimesNoReadingCanHaveAreSkipped) {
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

TEST(WearHistory, ForecastsTheDateLifeReachesTheThreshold) {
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

// A card of another family: its record's common values, null where the family reports nothing; a
// line without remaining life is no point of the chart.
TEST(WearHistory, ReadsOtherFamiliesRecordsAndForecastsWithoutEraseCounts) {
    const auto record = [](std::int64_t time, const char* remaining, const char* erases) {
        return "{\"time_t\":" + std::to_string(time) +
               ",\"health_record\":{\"family\":\"eMMC\",\"common\":{\"life_remaining_percent\":" + remaining +
               ",\"later_bad_blocks\":null,\"erase_count_total\":" + erases + "}}}\n";
    };
    int skipped = 0;
    const auto points = LoadHistory(
        record(kStart, "90", "null") + record(kStart + kDay, "null", "null") + record(kStart + 10 * kDay, "80", "null"),
        skipped);
    EXPECT_EQ(skipped, 1);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FALSE(points[0].laterBadBlocks.has_value());
    EXPECT_FALSE(points[0].totalEraseCount.has_value());
    // 1 % a day from 80 %: 70 days to 10 %, with no erase rate to show.
    const WearForecast forecast = ForecastWear(points, 10.0);
    ASSERT_TRUE(forecast.possible) << forecast.why;
    EXPECT_FALSE(forecast.erasesKnown);
    EXPECT_DOUBLE_EQ(forecast.lifePercentPerDay, 1.0);
    EXPECT_EQ(forecast.thresholdUnixTime, kStart + 10 * kDay + 70 * kDay);

    const auto counted = LoadHistory(record(kStart, "90", "1000") + record(kStart + 10 * kDay, "80", "2000"), skipped);
    const WearForecast withErases = ForecastWear(counted, 10.0);
    EXPECT_TRUE(withErases.erasesKnown);
    EXPECT_DOUBLE_EQ(withErases.erasesPerDay, 100.0);
}

TEST(WearHistory, SaysWhenThereIsNothingToEstimate) {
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

TEST(WearHistory, FileNamesKeepOnlyPlainCharacters) {
    EXPECT_EQ(HistoryFileName("SDHE32G", 2882400001u), "SDHE32G-2882400001.jsonl");
    EXPECT_EQ(HistoryFileName("../x y\x01", 7), "___x_y-7.jsonl");
    EXPECT_EQ(HistoryFileName("", 0), "card-0.jsonl");
}

TEST(WearHistory, TheForecastSentenceSaysTheDateOrWhyNot) {
    int skipped = 0;
    const auto sentence = [&](const std::string& text) {
        return ForecastSentence(ForecastWear(LoadHistory(text, skipped), 10.0), 10.0);
    };
    // 2023-11-14 22:13:20 UTC, 1 % a day from 20 %: 10 % ten days later.
    EXPECT_EQ(sentence(Line(kStart, 21.0, 0, 1000) + Line(kStart + kDay, 20.0, 0, 1100)),
              "Life remaining reaches 10.0 % around 2023-11-25 22:13 UTC.");
    EXPECT_EQ(sentence(Line(kStart, 12.0, 0, 1000) + Line(kStart + kDay, 9.0, 0, 1100)),
              "Life remaining is already at or below 10.0 %.");
    EXPECT_EQ(sentence(Line(kStart, 80.0, 0, 1000)),
              "Estimate: too few readings to estimate: two readings at different times are needed.");
}

// The chart's time axis runs on towards the threshold date, at most twice the readings' span
// further; the forecast line stops at the threshold or at the axis's end.
TEST(WearHistory, TheChartMakesRoomForTheForecastButNotForAFarOne) {
    int skipped = 0;
    const auto card = [&](const std::string& text) {
        WearHistory h;
        h.points = LoadHistory(text, skipped);
        h.forecast = ForecastWear(h.points, 10.0);
        return h;
    };
    // 1 % a day from 20 %: the threshold ten days after the last reading, within twice the span (20 days).
    const WearHistory nearCard = card(Line(kStart, 30.0, 0, 1000) + Line(kStart + 10 * kDay, 20.0, 0, 2000));
    ChartTimeAxis axis = LifeChartTimeAxis({nearCard});
    EXPECT_TRUE(axis.anyReading);
    EXPECT_EQ(axis.first, kStart);
    EXPECT_EQ(axis.end, kStart + 20 * kDay);
    ForecastLine line = LifeChartForecast(nearCard, axis.end, 10.0);
    ASSERT_TRUE(line.shown);
    EXPECT_DOUBLE_EQ(line.fromPercent, 20.0);
    EXPECT_DOUBLE_EQ(line.toTime, static_cast<double>(kStart + 20 * kDay));
    EXPECT_NEAR(line.toPercent, 10.0, 1e-9);

    // 0.1 % a day from 79 %: 690 days on, cut at twice the one-day span.
    const WearHistory farCard = card(Line(kStart, 79.1, 0, 1000) + Line(kStart + kDay, 79.0, 0, 1010));
    axis = LifeChartTimeAxis({farCard});
    EXPECT_EQ(axis.end, kStart + 3 * kDay);
    line = LifeChartForecast(farCard, axis.end, 10.0);
    ASSERT_TRUE(line.shown);
    EXPECT_DOUBLE_EQ(line.toTime, static_cast<double>(axis.end));
    EXPECT_NEAR(line.toPercent, 78.8, 1e-9);

    // Already below, one reading, no readings: no forecast line, and the axis still has a width.
    EXPECT_FALSE(
        LifeChartForecast(card(Line(kStart, 12.0, 0, 1000) + Line(kStart + kDay, 9.0, 0, 1100)), kStart + kDay, 10.0)
            .shown);
    const WearHistory single = card(Line(kStart, 50.0, 0, 1000));
    EXPECT_FALSE(LifeChartForecast(single, kStart, 10.0).shown);
    axis = LifeChartTimeAxis({single});
    EXPECT_EQ(axis.end - axis.first, 1);
    axis = LifeChartTimeAxis({WearHistory{}});
    EXPECT_FALSE(axis.anyReading);
    EXPECT_GT(axis.end, axis.first);
}

}  // namespace
}  // namespace carvisk
