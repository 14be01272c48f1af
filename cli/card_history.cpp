#include "cli/card_history.h"

#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/json_value.h"
#include "cli/reports.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace carvisk::cli {
namespace {

std::string SafeName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) continue;  // the CID's binary bytes
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        name += plain ? c : '_';
    }
    return name.empty() ? std::string("card") : name;
}

constexpr double kSecondsPerDay = 86400.0;

// Readings are taken between 1970 and the year 9999: a time outside is not a reading's, and keeping
// it out keeps every difference and sum of times below in range.
constexpr std::int64_t kLatestTime = 253402300799;  // 9999-12-31 23:59:59 UTC
bool PlausibleTime(std::int64_t unixTime) { return unixTime >= 0 && unixTime <= kLatestTime; }

// "42 seconds", "1 minute", "1 hour".
std::string SpanText(std::int64_t seconds) {
    const auto count = [](std::int64_t n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    if (seconds < 60) return count(seconds, "second");
    if (seconds < 3600) return count(seconds / 60, "minute");
    return count(seconds / 3600, "hour");
}

}  // namespace

std::string HistoryFileName(const CardOutcome& outcome) {
    return SafeName(platform::utf8::FromUtf16Replacing(outcome.reading.cid.customizedId)) + "-" +
           std::to_string(outcome.reading.cid.serialNumber) + ".jsonl";
}

bool AppendHistory(const std::string& folder, const CardOutcome& outcome, std::int64_t unixTime, std::string& error) {
    const std::string path = folder + "/" + HistoryFileName(outcome);
    std::string line = "{\"time_t\":" + std::to_string(unixTime) + ",\"reading\":";
    line += DeviceJsonLine(outcome);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    line += "}\n";
    std::string reason;
    // The folder is made when missing, the owner's alone, and never taken through a link at its name.
    if (platform::MakePrivateFolders(folder, &reason) != platform::Status::Ok) {
        error = "cannot make the history folder " + folder + ": " + reason;
        return false;
    }
    // Never through a link: the history folder may be one others can write.
    if (platform::AppendToFile(path, line, &reason) != platform::Status::Ok) {
        error = "cannot write " + path + ": " + reason;
        return false;
    }
    return true;
}

std::string UtcText(std::int64_t unixTime, const char* format) {
    const std::time_t time = static_cast<std::time_t>(unixTime);
    std::tm parts{};
#ifdef _WIN32
    const bool known = gmtime_s(&parts, &time) == 0;
#else
    const bool known = gmtime_r(&time, &parts) != nullptr;
#endif
    if (!known) return "(no date)";
    char text[48];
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
            const nlohmann::json& derived = entry.at("reading").at("derived");
            HistoryPoint point;
            point.unixTime = entry.at("time_t").get<std::int64_t>();
            if (!PlausibleTime(point.unixTime)) {
                ++skipped;
                continue;
            }
            point.lifeRemainingPercent = derived.at("life_remaining_percent").get<double>();
            point.laterBadBlocks = derived.at("later_bad_blocks").get<std::uint64_t>();
            point.totalEraseCount = derived.at("total_erase_count").get<std::uint64_t>();
            points.push_back(point);
        } catch (const nlohmann::json::exception&) {
            ++skipped;  // a line cut short by a crash, or not a reading: the others still count
        }
    }
    return points;
}

WearForecast ForecastWear(const std::vector<HistoryPoint>& points, double warnPercent) {
    WearForecast forecast;
    if (points.size() < 2 || !PlausibleTime(points.front().unixTime) || !PlausibleTime(points.back().unixTime) ||
        points.back().unixTime <= points.front().unixTime) {
        forecast.why = "too few readings to estimate: two readings at different times are needed";
        return forecast;
    }
    const HistoryPoint& first = points.front();
    const HistoryPoint& last = points.back();
    const std::int64_t span = last.unixTime - first.unixTime;
    forecast.alreadyReached = last.lifeRemainingPercent <= warnPercent;
    forecast.possible = forecast.alreadyReached;
    if (span < kMinimumForecastSpanSeconds) {
        forecast.why = "the readings span only " + SpanText(span) + ", too short to extrapolate: at least " +
                       SpanText(kMinimumForecastSpanSeconds) + " is needed";
        return forecast;
    }
    const double days = static_cast<double>(span) / kSecondsPerDay;
    forecast.ratesKnown = true;
    forecast.erasesPerDay =
        (static_cast<double>(last.totalEraseCount) - static_cast<double>(first.totalEraseCount)) / days;
    forecast.lifePercentPerDay = (first.lifeRemainingPercent - last.lifeRemainingPercent) / days;
    if (forecast.alreadyReached) return forecast;
    if (forecast.erasesPerDay <= 0.0 || forecast.lifePercentPerDay <= 0.0) {
        forecast.why = "the card was not erased between the readings: no wear to extrapolate";
        return forecast;
    }
    const double daysLeft = (last.lifeRemainingPercent - warnPercent) / forecast.lifePercentPerDay;
    if (!std::isfinite(daysLeft) || daysLeft > 365.0 * 1000.0) {
        forecast.why = "the wear is too slow to give a date within a thousand years";
        return forecast;
    }
    forecast.possible = true;
    forecast.thresholdUnixTime = last.unixTime + static_cast<std::int64_t>(daysLeft * kSecondsPerDay);
    return forecast;
}

}  // namespace carvisk::cli
