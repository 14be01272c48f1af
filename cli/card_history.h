// A card's history: each successful reading appended as one JSON line to a file named by the card's
// identity (CID product and serial), and what the lines say about the card's wear over time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/card_outcome.h"

namespace carvisk::cli {

// "SDHE32G-2882400001.jsonl".
std::string HistoryFileName(const CardOutcome& outcome);
// Appends the reading, making the folder when missing; false with the file and the system's reason
// when it cannot be written.
bool AppendHistory(const std::string& folder, const CardOutcome& outcome, std::int64_t unixTime, std::string& error);

struct HistoryPoint {
    std::int64_t unixTime = 0;
    double lifeRemainingPercent = 0.0;
    std::uint64_t laterBadBlocks = 0;
    std::uint64_t totalEraseCount = 0;
};

// `unixTime` as UTC in strftime's `format`; "(no date)" for a time the system cannot convert.
std::string UtcText(std::int64_t unixTime, const char* format);

// The readings of a history file in file order; lines that are not readings are skipped and counted.
std::vector<HistoryPoint> LoadHistory(const std::string& text, int& skipped);

// Readings closer together than this give no rate: a few erases over seconds extrapolate to billions
// a day.
inline constexpr std::int64_t kMinimumForecastSpanSeconds = 3600;

struct WearForecast {
    bool possible = false;
    std::string why;          // when not possible, or when possible without rates
    bool ratesKnown = false;  // false when the readings span less than the minimum
    double erasesPerDay = 0.0;
    double lifePercentPerDay = 0.0;  // remaining life lost per day
    bool alreadyReached = false;
    std::int64_t thresholdUnixTime = 0;  // when remaining life reaches the threshold
};

// From the first and the last reading: the erase rate and when remaining life reaches `warnPercent`.
// Life already at or below it is said whatever the span; rates need kMinimumForecastSpanSeconds.
WearForecast ForecastWear(const std::vector<HistoryPoint>& points, double warnPercent);

}  // namespace carvisk::cli
