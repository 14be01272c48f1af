/*
 * Builds the remaining-life chart of one card from the history file named after its product name
 * and serial number. The file's text becomes points, the points give the forecast, and the time
 * axis made from the history supplies the end value for the forecast line. A failed open or read
 * comes back as a sentence that takes the place of the forecast's in the note, so the caller gets
 * a model either way.
 */
#include "tool/core/history_chart.h"

#include "common/error.h"
#include "common/io_file.h"
#include "platform/utf8.h"

namespace carvisk::tool {

namespace {

// The file names and the forecast's sentences are ASCII by construction.
std::wstring Wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// The file's bytes, or why not.
bool ReadHistoryFile(platform::FileService& files, const std::wstring& folder, const std::wstring& name,
                     std::string& text, std::wstring& why) {
    // An empty folder stays empty, which leaves the bare file name as a relative path.
    std::wstring path = folder;
    if (!path.empty() && path.back() != platform::PathSeparator()) path += platform::PathSeparator();
    path += name;
    CIoFile file;
    try {
        // Sharing read, write and delete keeps this read from blocking a program that appends to
        // or replaces the file meanwhile.
        file.Open(files, path, platform::kAccessRead, platform::Disposition::OpenExisting, platform::kFlagsNormal,
                  platform::kShareRead | platform::kShareWrite | platform::kShareDelete);
    } catch (const CError&) {
        why = L"No history of this card in " + folder + L" (" + name + L").";
        return false;
    }
    try {
        const std::uint64_t size = file.GetSize();
        // Checked before the buffer is sized, so the limit also bounds the allocation: 33554432
        // bytes are still read, one more is refused.
        if (size > kMaxHistoryFileBytes) {
            why = L"The history file " + path + L" is too large to read.";
            return false;
        }
        text.resize(static_cast<std::size_t>(size));
        file.Read(text.data(), text.size());
    } catch (const CError&) {
        why = L"The history file " + path + L" cannot be read.";
        return false;
    }
    return true;
}

}  // namespace

HistoryChartModel MakeHistoryChart(platform::FileService& files, const std::wstring& folder,
                                   const std::wstring& productName, std::uint32_t serialNumber, double warnPercent) {
    HistoryChartModel chart;
    chart.warnPercent = warnPercent;
    const std::string fileName = HistoryFileName(platform::utf8::FromUtf16Replacing(productName), serialNumber);
    // "SDDC08G-19088743.jsonl" has 22 characters, of which the first 16 stay.
    chart.history.name = fileName.substr(0, fileName.size() - 6);  // without ".jsonl"
    chart.title = L"Life remaining over time: " + Wide(chart.history.name);
    std::string text;
    std::wstring why;
    if (ReadHistoryFile(files, folder, Wide(fileName), text, why)) {
        int skipped = 0;
        chart.history.points = LoadHistory(text, skipped);
        chart.history.forecast = ForecastWear(chart.history.points, warnPercent);
        chart.note = Wide(ForecastSentence(chart.history.forecast, warnPercent));
    } else {
        chart.note = why;
    }
    // Runs after a failed read too, then with no points; the axis comes first because the forecast
    // line needs its end.
    chart.axis = LifeChartTimeAxis({chart.history});
    chart.forecast = LifeChartForecast(chart.history, chart.axis.end, warnPercent);
    return chart;
}

}  // namespace carvisk::tool
