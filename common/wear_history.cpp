/*
 * Turns the JSON lines of a card's history into points, extrapolates its wear and prepares the
 * result as a sentence and as chart geometry. Points from LoadHistory go to ForecastWear, whose
 * WearForecast feeds ForecastSentence and, inside a WearHistory, the two chart functions;
 * LifeChartTimeAxis comes first, since its end bounds each line of LifeChartForecast. The
 * functions share no state. The forecast does not store its threshold, so callers must pass the
 * same warnPercent to every step.
 */
#include "common/wear_history.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace carvisk {
namespace {

// Works byte by byte, so a two-byte UTF-8 character becomes two underscores, and different names
// can end up the same: "A B" and "A_B" both give "A_B".
std::string SafeName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        // Without the cast, a signed char would make bytes from 0x80 up negative, and they would
        // be dropped instead of replaced.
        if (static_cast<unsigned char>(c) < 0x20) continue;  // the CID's binary bytes
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        name += plain ? c : '_';
    }
    return name.empty() ? std::string("card") : name;
}

constexpr double kSecondsPerDay = 86400.0;

// Only an explicit null means absent. A missing key or a wrong type throws, and LoadHistory then
// skips the whole line.
std::optional<std::uint64_t> Optional(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = object.at(key);
    if (value.is_null()) return std::nullopt;
    return value.get<std::uint64_t>();
}

// Readings are taken between 1970 and the year 9999: a time outside is not a reading's, and keeping
// it out keeps every difference and sum of times below in range.
constexpr std::int64_t kLatestTime = 253402300799;  // 9999-12-31 23:59:59 UTC
bool PlausibleTime(std::int64_t unixTime) { return unixTime >= 0 && unixTime <= kLatestTime; }

// "42 seconds", "1 minute", "1 hour".
std::string SpanText(std::int64_t seconds) {
    const auto count = [](std::int64_t n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    // Divisions cut off the remainder: 3599 seconds read "59 minutes", 7199 read "1 hour".
    if (seconds < 60) return count(seconds, "second");
    if (seconds < 3600) return count(seconds / 60, "minute");
    return count(seconds / 3600, "hour");
}

std::string OneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

std::string HistoryFileName(const std::string& productName, std::uint32_t serialNumber) {
    return SafeName(productName) + "-" + std::to_string(serialNumber) + ".jsonl";
}

std::string UtcText(std::int64_t unixTime, const char* format) {
    const std::time_t time = static_cast<std::time_t>(unixTime);
    std::tm parts{};
#ifdef _WIN32
    // The two systems take the arguments in opposite order and report success differently: zero
    // here, a non-null pointer below.
    const bool known = gmtime_s(&parts, &time) == 0;
#else
    const bool known = gmtime_r(&time, &parts) != nullptr;
#endif
    if (!known) return "(no date)";
    char text[48];
    // Zero means the text did not fit, which leaves the buffer's contents unspecified; a format
    // that yields no text ends here too.
    if (std::strftime(text, sizeof text, format, &parts) == 0) return "(no date)";
    return text;
}

std::vector<HistoryPoint> LoadHistory(const std::string& text, int& skipped) {
    std::vector<HistoryPoint> points;
    skipped = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        try {
            const nlohmann::json entry = nlohmann::json::parse(line);
            HistoryPoint point;
            point.unixTime = entry.at("time_t").get<std::int64_t>();
            if (!PlausibleTime(point.unixTime)) {
                ++skipped;
                continue;
            }
            if (entry.contains("health_record")) {
                // Another family's record: a value it does not report is null, and stays absent.
                const nlohmann::json& common = entry.at("health_record").at("common");
                // Unlike the two counts below, this value is required: null throws and the line
                // counts as skipped.
                point.lifeRemainingPercent = common.at("life_remaining_percent").get<double>();
                point.laterBadBlocks = Optional(common, "later_bad_blocks");
                point.totalEraseCount = Optional(common, "erase_count_total");
            } else {
                const nlohmann::json& derived = entry.at("reading").at("derived");
                point.lifeRemainingPercent = derived.at("life_remaining_percent").get<double>();
                point.laterBadBlocks = derived.at("later_bad_blocks").get<std::uint64_t>();
                point.totalEraseCount = derived.at("total_erase_count").get<std::uint64_t>();
            }
            // Added only after every field was read, so a line that throws halfway leaves no
            // partial point behind.
            points.push_back(point);
        } catch (const nlohmann::json::exception&) {
            ++skipped;  // a line cut short by a crash, or not a reading: the others still count
        }
    }
    return points;
}

WearForecast ForecastWear(const std::vector<HistoryPoint>& points, double warnPercent) {
    WearForecast forecast;
    // The size test must come first, as front() and back() need an element. The time tests keep
    // the subtraction below in range and the span above zero, also when the clock was set back
    // between readings.
    if (points.size() < 2 || !PlausibleTime(points.front().unixTime) || !PlausibleTime(points.back().unixTime) ||
        points.back().unixTime <= points.front().unixTime) {
        forecast.why = "too few readings to estimate: two readings at different times are needed";
        return forecast;
    }
    const HistoryPoint& first = points.front();
    const HistoryPoint& last = points.back();
    const std::int64_t span = last.unixTime - first.unixTime;
    forecast.alreadyReached = last.lifeRemainingPercent <= warnPercent;
    // Having reached the threshold needs no rate, so this is settled before the span test; a short
    // span then returns possible together with a reason.
    forecast.possible = forecast.alreadyReached;
    if (span < kMinimumForecastSpanSeconds) {
        forecast.why = "the readings span only " + SpanText(span) + ", too short to extrapolate: at least " +
                       SpanText(kMinimumForecastSpanSeconds) + " is needed";
        return forecast;
    }
    const double days = static_cast<double>(span) / kSecondsPerDay;
    forecast.ratesKnown = true;
    forecast.erasesKnown = first.totalEraseCount && last.totalEraseCount;
    if (forecast.erasesKnown) {
        // Converted before subtracting: a count lower than the first would wrap around in unsigned
        // arithmetic, whereas here it gives a negative rate.
        forecast.erasesPerDay =
            (static_cast<double>(*last.totalEraseCount) - static_cast<double>(*first.totalEraseCount)) / days;
    }
    forecast.lifePercentPerDay = (first.lifeRemainingPercent - last.lifeRemainingPercent) / days;
    if (forecast.alreadyReached) return forecast;
    if ((forecast.erasesKnown && forecast.erasesPerDay <= 0.0) || forecast.lifePercentPerDay <= 0.0) {
        forecast.why = "the card was not erased between the readings: no wear to extrapolate";
        return forecast;
    }
    // From 100 % to 90 % in 10 days is 1 % a day; with a threshold of 10 %, 80 days are left. The
    // test above rules out a zero or negative divisor.
    const double daysLeft = (last.lifeRemainingPercent - warnPercent) / forecast.lifePercentPerDay;
    // Must precede the cast below, since converting a double that does not fit the integer is
    // undefined.
    if (!std::isfinite(daysLeft) || daysLeft > 365.0 * 1000.0) {
        forecast.why = "the wear is too slow to give a date within a thousand years";
        return forecast;
    }
    forecast.possible = true;
    forecast.thresholdUnixTime = last.unixTime + static_cast<std::int64_t>(daysLeft * kSecondsPerDay);
    return forecast;
}

std::string ForecastSentence(const WearForecast& forecast, double warnPercent) {
    if (!forecast.possible) return "Estimate: " + forecast.why + ".";
    std::string sentence =
        forecast.alreadyReached ? "Life remaining is already at or below " : "Life remaining reaches ";
    sentence += OneDecimal(warnPercent);
    sentence += " %";
    if (!forecast.alreadyReached) {
        sentence += " around ";
        sentence += UtcText(forecast.thresholdUnixTime, "%Y-%m-%d %H:%M UTC");
    }
    sentence += '.';
    return sentence;
}

ChartTimeAxis LifeChartTimeAxis(const std::vector<WearHistory>& histories) {
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (const WearHistory& h : histories) {
        for (const HistoryPoint& p : h.points) {
            first = std::min(first, p.unixTime);
            last = std::max(last, p.unixTime);
        }
    }
    ChartTimeAxis axis;
    axis.anyReading = first <= last;
    // With no reading the starting extremes are still in place, and last - first would overflow.
    if (!axis.anyReading) first = last = 0;
    std::int64_t end = last;
    for (const WearHistory& h : histories) {
        const WearForecast& f = h.forecast;
        if (f.possible && !f.alreadyReached && f.thresholdUnixTime > last) {
            // Readings from 0 to 100 with a threshold at 1000 end the axis at 300; a threshold at
            // 250 ends it at 250.
            end = std::max(end, std::min(f.thresholdUnixTime, last + 2 * (last - first)));
        }
    }
    axis.first = first;
    axis.end = end == first ? first + 1 : end;
    return axis;
}

ForecastLine LifeChartForecast(const WearHistory& history, std::int64_t axisEnd, double warnPercent) {
    ForecastLine line;
    const WearForecast& f = history.forecast;
    // Asks for a rate, not for a possible forecast: wear too slow for a date still gets its line.
    if (history.points.empty() || !f.ratesKnown || f.lifePercentPerDay <= 0.0 || f.alreadyReached) return line;
    const HistoryPoint& from = history.points.back();
    line.fromTime = static_cast<double>(from.unixTime);
    line.fromPercent = from.lifeRemainingPercent;
    line.toTime = std::min(static_cast<double>(axisEnd), line.fromTime + (from.lifeRemainingPercent - warnPercent) /
                                                                             f.lifePercentPerDay * kSecondsPerDay);
    // Falling 1 % a day from 90 %, a line cut by the axis after 20 days ends at 70 %; one that is
    // not cut ends at the threshold.
    line.toPercent = from.lifeRemainingPercent - (line.toTime - line.fromTime) / kSecondsPerDay * f.lifePercentPerDay;
    line.shown = line.toTime > line.fromTime;
    return line;
}

}  // namespace carvisk
