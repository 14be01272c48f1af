/*
 * Draws the wear histories of one or more cards as a single SVG picture, built up as a string. The
 * time axis comes from LifeChartTimeAxis and is shared by all cards; two lambdas map times and
 * percentages to pixels for everything placed in the plot area. The grid, axis labels and warning
 * line go in first, so the life curves and their forecasts are painted over them. Each card then
 * adds its curve, its forecast if there is one, and a legend entry, all in one colour.
 */
#include "cli/history_plot.h"

#include <algorithm>
#include <cstdio>

namespace carvisk::cli {
namespace {

// The margins leave a plot area of 720 by 330 pixels: 800 - 60 - 20 across and 420 - 30 - 60 down.
// The left margin holds the percentages, the bottom one the dates and the legend.
constexpr int kWidth = 800;
constexpr int kHeight = 420;
constexpr int kLeft = 60;
constexpr int kRight = 20;
constexpr int kTop = 30;
constexpr int kBottom = 60;
// The colours repeat after seven cards, so the eighth has the first one's again. The red of the
// warning line is kept out of this list so that no card can be mistaken for it.
constexpr const char* kColours[] = {"#1f77b4", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#bcbd22"};

// Card names come from file names and may hold characters that would break the XML. Control
// characters become '?', as XML 1.0 forbids most of them. The cast matters where char is signed:
// without it the bytes of a UTF-8 letter would be negative and turn into '?' as well.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

// One decimal is a tenth of a pixel for coordinates; the warning label uses it too, so 10 reads
// "10.0".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string Date(std::int64_t unixTime) { return UtcText(unixTime, "%Y-%m-%d"); }

}  // namespace

std::string HistorySvg(const std::vector<WearHistory>& histories, double warnPercent) {
    const ChartTimeAxis axis = LifeChartTimeAxis(histories);
    const bool anyPoint = axis.anyReading;
    const std::int64_t first = axis.first;
    const std::int64_t end = axis.end;
    const double plotWidth = kWidth - kLeft - kRight;
    const double plotHeight = kHeight - kTop - kBottom;
    // Maps the first time to x = 60 and the end to x = 780. The end must be later than the first
    // time, because their difference is the divisor.
    const auto x = [&](double unixTime) {
        return kLeft + (unixTime - static_cast<double>(first)) / static_cast<double>(end - first) * plotWidth;
    };
    // SVG's y axis points down, so the percentage is turned over: 100 % lies at y = 30, 0 % at 360
    // and 10 % at 30 + 0.9 * 330 = 327. The clamp keeps values out of range on the edge of the
    // plot.
    const auto y = [&](double percent) {
        return kTop + (100.0 - std::clamp(percent, 0.0, 100.0)) / 100.0 * plotHeight;
    };

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " +
                      std::to_string(kWidth) + " " + std::to_string(kHeight) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n"
                      "<title>Life remaining over time</title>\n"
                      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The grid and the percentage axis.
    for (int percent = 0; percent <= 100; percent += 25) {
        svg += "<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(y(percent)) + "\" x2=\"" +
               Number(kLeft + plotWidth) + "\" y2=\"" + Number(y(percent)) + "\" stroke=\"#dddddd\"/>\n";
        // The labels end 6 pixels left of the grid and sit 4 lower than their line, because y
        // gives the text's baseline and not its middle.
        svg += "<text x=\"" + Number(kLeft - 6) + "\" y=\"" + Number(y(percent) + 4) + "\" text-anchor=\"end\">" +
               std::to_string(percent) + " %</text>\n";
    }
    svg += "<text x=\"" + Number(kLeft) + "\" y=\"18\">Life remaining</text>\n";
    // Without a reading the axis has no real dates to show; the grid and threshold are still
    // drawn.
    if (anyPoint) {
        svg += "<text x=\"" + Number(kLeft) + "\" y=\"" + Number(kTop + plotHeight + 18) + "\">" + Date(first) +
               "</text>\n";
        svg += "<text x=\"" + Number(kLeft + plotWidth) + "\" y=\"" + Number(kTop + plotHeight + 18) +
               "\" text-anchor=\"end\">" + Date(end) + "</text>\n";
    }
    // The warning threshold, as the verdict and `history --life-warn` have it.
    svg += "<line class=\"threshold\" x1=\"" + Number(kLeft) + "\" y1=\"" + Number(y(warnPercent)) + "\" x2=\"" +
           Number(kLeft + plotWidth) + "\" y2=\"" + Number(y(warnPercent)) +
           "\" stroke=\"#d62728\" stroke-dasharray=\"6 4\"/>\n";
    svg += "<text x=\"" + Number(kLeft + plotWidth) + "\" y=\"" + Number(y(warnPercent) - 4) +
           "\" text-anchor=\"end\" fill=\"#d62728\">warning at " + Number(warnPercent) + " %</text>\n";

    for (std::size_t i = 0; i < histories.size(); ++i) {
        const WearHistory& h = histories[i];
        const std::string colour = kColours[i % (sizeof kColours / sizeof kColours[0])];
        // A card without readings gets no curve but keeps its colour and its legend entry, marked
        // "(no readings)".
        if (!h.points.empty()) {
            svg += "<polyline class=\"life\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\" points=\"";
            for (std::size_t k = 0; k < h.points.size(); ++k) {
                // Appended piece by piece: GCC 12 at -O3 for i686 takes `"," + string` for an overlapping copy.
                if (k != 0) svg += ' ';
                svg += Number(x(static_cast<double>(h.points[k].unixTime)));
                svg += ',';
                svg += Number(y(h.points[k].lifeRemainingPercent));
            }
            svg += "\"/>\n";
        }
        // The forecast has the card's own colour with short dashes, which sets it apart from the
        // solid curve and from the longer dashes of the threshold.
        const ForecastLine forecast = LifeChartForecast(h, end, warnPercent);
        if (forecast.shown) {
            svg += "<line class=\"forecast\" x1=\"" + Number(x(forecast.fromTime)) + "\" y1=\"" +
                   Number(y(forecast.fromPercent)) + "\" x2=\"" + Number(x(forecast.toTime)) + "\" y2=\"" +
                   Number(y(forecast.toPercent)) + "\" stroke=\"" + colour + "\" stroke-dasharray=\"3 3\"/>\n";
        }
        // Two legend lines a column, columns side by side.
        const std::size_t row = i % 2;
        const std::size_t column = i / 2;
        // The rows lie at y = 398 and 412, below the dates at 378. The fourth card (i = 3) has row
        // 1 and column 1, which puts it at x = 320, y = 412.
        const double legendY = kHeight - 22 + 14.0 * static_cast<double>(row);
        const double legendX = kLeft + 260.0 * static_cast<double>(column);
        svg += "<text x=\"" + Number(legendX) + "\" y=\"" + Number(legendY) + "\" fill=\"" + colour + "\">" +
               Escaped(h.name) + (h.points.empty() ? " (no readings)" : "") + "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace carvisk::cli
