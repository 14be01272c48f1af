// `carvisk history --plot FILE.svg`: remaining life over time for one card or several, with each
// card's forecast line and the warning threshold, as a small self-contained SVG picture.
#pragma once

#include <string>
#include <vector>

#include "common/wear_history.h"

namespace carvisk::cli {

// The SVG document, with each card's name as its legend. Cards without readings are left out of the
// lines but keep their legend entry. The time axis and forecast lines as LifeChartTimeAxis and
// LifeChartForecast place them.
std::string HistorySvg(const std::vector<WearHistory>& histories, double warnPercent);

}  // namespace carvisk::cli
