// `carvisk history --plot FILE.svg`: remaining life over time for one card or several, with each
// card's forecast line and the warning threshold, as a small self-contained SVG picture.
#pragma once

#include <string>
#include <vector>

#include "cli/card_history.h"

namespace carvisk::cli {

struct PlottedHistory {
    std::string name;  // the legend's text: the history file's name without ".jsonl"
    std::vector<HistoryPoint> points;
    WearForecast forecast;
};

// The SVG document. Cards without readings are left out of the lines but keep their legend entry.
// The time axis runs from the first reading to the last, and on towards a forecast's threshold date,
// at most twice the span of the readings further (a far date would flatten the lines).
std::string HistorySvg(const std::vector<PlottedHistory>& histories, double warnPercent);

}  // namespace carvisk::cli
