// What a card's history says about its wear over time: the readings that `carvisk read --history`
// keeps (one JSON line each, in a file named by the card's identity), the forecast of when remaining
// life reaches a threshold, and where a chart of them puts its time axis and forecast line. Shared by
// `carvisk history` and Tessaly's history chart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace carvisk {

// "SDHE32G-2882400001.jsonl": the CID's product name (UTF-8; characters outside letters, digits and
// '-' become '_', control bytes are dropped) and its serial number.
std::string HistoryFileName(const std::string& productName, std::uint32_t serialNumber);

struct HistoryPoint {
    std::int64_t unixTime = 0;
    double lifeRemainingPercent = 0.0;
    // Absent where a card of another family does not report them.
    std::optional<std::uint64_t> laterBadBlocks;
    std::optional<std::uint64_t> totalEraseCount;
};

// `unixTime` as UTC in strftime's `format`; "(no date)" for a time the system cannot convert.
std::string UtcText(std::int64_t unixTime, const char* format);

// The readings of a history file in file order: Carvisk's own family's readings ("reading") and other
// families' records ("health_record"); lines that are neither are skipped and counted.
std::vector<HistoryPoint> LoadHistory(const std::string& text, int& skipped);

// Readings closer together than this give no rate: a few erases over seconds extrapolate to billions
// a day.
inline constexpr std::int64_t kMinimumForecastSpanSeconds = 3600;

struct WearForecast {
    bool possible = false;
    std::string why;           // when not possible, or when possible without rates
    bool ratesKnown = false;   // false when the readings span less than the minimum
    bool erasesKnown = false;  // both ends report a total erase count
    double erasesPerDay = 0.0;
    double lifePercentPerDay = 0.0;  // remaining life lost per day
    bool alreadyReached = false;
    std::int64_t thresholdUnixTime = 0;  // when remaining life reaches the threshold
};

// From the first and the last reading: the erase rate and when remaining life reaches `warnPercent`.
// Life already at or below it is said whatever the span; rates need kMinimumForecastSpanSeconds.
WearForecast ForecastWear(const std::vector<HistoryPoint>& points, double warnPercent);

// What the forecast says of the threshold, as one sentence: "Life remaining reaches 10.0 % around
// 2027-03-01 12:00 UTC.", "Life remaining is already at or below 10.0 %." or "Estimate: <why>.".
std::string ForecastSentence(const WearForecast& forecast, double warnPercent);

// One card's line of a chart.
struct WearHistory {
    std::string name;  // the history file's name without ".jsonl"
    std::vector<HistoryPoint> points;
    WearForecast forecast;
};

// The chart's time axis: from the first reading of any card to the last, and on towards a forecast's
// threshold date, at most twice the span of the readings further (a far date would flatten the
// lines). Never empty: one instant, or no reading at all, still gives the axis a width of a second.
struct ChartTimeAxis {
    bool anyReading = false;
    std::int64_t first = 0;
    std::int64_t end = 1;
};
ChartTimeAxis LifeChartTimeAxis(const std::vector<WearHistory>& histories);

// A card's forecast line: on from its last reading at the measured loss per day, to the threshold or
// the end of the axis, whichever comes first. Not shown without a rate or once the threshold is reached.
struct ForecastLine {
    bool shown = false;
    double fromTime = 0.0, fromPercent = 0.0;
    double toTime = 0.0, toPercent = 0.0;
};
ForecastLine LifeChartForecast(const WearHistory& history, std::int64_t axisEnd, double warnPercent);

}  // namespace carvisk
