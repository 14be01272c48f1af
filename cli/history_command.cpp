// `carvisk history [CARD]`: how a card's remaining life, bad blocks and erases moved over the readings
// that `read --history DIR` kept, and when remaining life will reach the warning threshold; every card
// of the folder when none is named. As text, as JSON (--json), and as a chart (--plot FILE.svg).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <sstream>
#include <system_error>

#include "cli/card_history.h"
#include "cli/card_outcome.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/history_plot.h"
#include "cli/json_value.h"
#include "cli/number_option.h"
#include "cli/reports.h"
#include "cli/textfile.h"
#include "platform/platform.h"

namespace carvisk::cli {
namespace {

// Filled by the command-line parser after AddHistoryCommand has returned, and read by RunHistory
// later still. The values set here are the defaults for options the user leaves out.
struct HistoryOptions {
    std::string card;  // empty: every history file of the folder
    std::string folder = ".";
    double lifeWarnPercent = 10.0;
    bool json = false;
    std::string plotFile;
};

// Every history file (*.jsonl) of the folder, by name; empty when there is none or no folder.
std::vector<std::string> AllHistoryFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ignored;
    // With the error code, a missing or unreadable folder gives an empty range instead of an
    // exception; RunHistory then works out which message fits.
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.path().extension() == ".jsonl" && entry.is_regular_file(ignored))
            files.push_back(entry.path().string());
    }
    // Directory order is unspecified. Sorting keeps the order of the report, and with it each
    // card's colour in the chart, the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// A file path as given, or a name ("SDHE32G-2882400001", or just the serial) in the history folder.
std::string FindHistoryFile(const HistoryOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // The lookup goes from the most exact meaning to the loosest: a path to a file, then a full
    // name in the folder, then a serial alone. A file in the current folder therefore wins over a
    // history of the same name.
    if (fs::is_regular_file(options.card, ignored)) return options.card;
    const fs::path exact = fs::path(options.folder) / (options.card + ".jsonl");
    if (fs::is_regular_file(exact, ignored)) return exact.string();
    for (const auto& entry : fs::directory_iterator(options.folder, ignored)) {
        const std::string name = entry.path().filename().string();
        // For the serial 2882400001 the suffix is "-2882400001.jsonl", which matches
        // SDHE32G-2882400001.jsonl. The leading dash stops a serial from matching the tail of a
        // longer one, and the size test keeps the subtraction from wrapping. If several products
        // share the serial, the first one in directory order is taken.
        const std::string suffix = "-" + options.card + ".jsonl";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return entry.path().string();
        }
    }
    // An empty path means not found; RunHistory then adds nothing to its list.
    return {};
}

// Keeps a count of zero apart from a count the card does not report.
std::string Shown(const std::optional<std::uint64_t>& value) {
    return value ? std::to_string(*value) : std::string("not reported");
}

std::string UtcDate(std::int64_t unixTime) { return UtcText(unixTime, "%Y-%m-%d %H:%M UTC"); }

// Builds the text report of one card: a heading, a table with a row for each reading, then the
// rate and the forecast sentence. The column widths of 22, 18 and 18 must stay the same in the
// header and in the rows.
std::string HistoryText(const std::string& path, const WearHistory& h, int skipped, double warnPercent) {
    std::ostringstream out;
    out << "History of " << path << ": " << h.points.size() << " reading" << (h.points.size() == 1 ? "" : "s");
    if (skipped != 0) out << " (" << skipped << " unreadable line" << (skipped == 1 ? "" : "s") << " skipped)";
    out << "\n\n"
        << std::left << std::setw(22) << "TIME" << std::setw(18) << "LIFE REMAINING" << std::setw(18)
        << "LATER BAD BLOCKS"
        << "TOTAL ERASES\n";
    for (const HistoryPoint& p : h.points) {
        // The percentage is formatted in a stream of its own because setw pads only the next item:
        // the number and its " %" have to be one string to fill the column together.
        std::ostringstream life;
        life << std::fixed << std::setprecision(3) << p.lifeRemainingPercent << " %";
        out << std::setw(22) << UtcDate(p.unixTime) << std::setw(18) << life.str() << std::setw(18)
            << Shown(p.laterBadBlocks) << Shown(p.totalEraseCount) << '\n';
    }
    const WearForecast& forecast = h.forecast;
    out << '\n';
    // The rate line has three forms: erases and life per day, life per day alone when no erase
    // count is known, or the reason why there is no rate. When no forecast is possible the line is
    // dropped and the sentence below stands alone.
    if (forecast.possible) {
        if (forecast.ratesKnown && forecast.erasesKnown) {
            // Precision stays set on the stream, so it is changed in mid-line: one decimal for the
            // erases, four for the much smaller share of life.
            out << std::fixed << std::setprecision(1) << "Erase rate: " << forecast.erasesPerDay << " erases per day ("
                << std::setprecision(4) << forecast.lifePercentPerDay << " % of the life per day)\n";
        } else if (forecast.ratesKnown) {
            out << std::fixed << std::setprecision(4) << "Wear rate: " << forecast.lifePercentPerDay
                << " % of the life per day (the card reports no erase count)\n";
        } else {
            out << "Erase rate: " << forecast.why << ".\n";
        }
    }
    out << ForecastSentence(forecast, warnPercent) << '\n';
    return out.str();
}

// Holds the same facts as HistoryText but with raw numbers: times as Unix seconds and unrounded
// percentages. Counts the card does not report become null.
JsonValue HistoryJson(const std::string& path, const WearHistory& h, int skipped) {
    JsonValue card = JsonValue::Object();
    card["file"] = JsonValue::Text(path);
    card["card"] = JsonValue::Text(h.name);
    card["skipped_lines"] = JsonValue::Signed(skipped);
    JsonValue readings = JsonValue::Array();
    for (const HistoryPoint& p : h.points) {
        JsonValue reading = JsonValue::Object();
        reading["time_t"] = JsonValue::Signed(p.unixTime);
        reading["life_remaining_percent"] = JsonValue::Real(p.lifeRemainingPercent);
        reading["later_bad_blocks"] = p.laterBadBlocks ? JsonValue::Unsigned(*p.laterBadBlocks) : JsonValue();
        reading["total_erase_count"] = p.totalEraseCount ? JsonValue::Unsigned(*p.totalEraseCount) : JsonValue();
        readings.Push(std::move(reading));
    }
    card["readings"] = std::move(readings);
    const WearForecast& f = h.forecast;
    JsonValue forecast = JsonValue::Object();
    forecast["possible"] = JsonValue::Bool(f.possible);
    // From here on a missing key carries meaning: why_not appears only with a reason, the rates
    // only when known, and threshold_time_t only when a forecast is possible and the threshold has
    // not been reached yet.
    if (!f.why.empty()) forecast["why_not"] = JsonValue::Text(f.why);
    if (f.ratesKnown) {
        if (f.erasesKnown) forecast["erases_per_day"] = JsonValue::Real(f.erasesPerDay);
        forecast["life_percent_per_day"] = JsonValue::Real(f.lifePercentPerDay);
    }
    forecast["threshold_reached"] = JsonValue::Bool(f.alreadyReached);
    if (f.possible && !f.alreadyReached) forecast["threshold_time_t"] = JsonValue::Signed(f.thresholdUnixTime);
    card["forecast"] = std::move(forecast);
    return card;
}

// Finds the files, checks the chart's path, loads and forecasts, writes the chart and prints last.
// Failures in the first two steps return before anything is written; later ones are collected in
// the status, so the readings are still printed when the chart fails.
int RunHistory(const HistoryOptions& options) {
    std::vector<std::string> paths;
    if (options.card.empty()) {
        paths = AllHistoryFiles(options.folder);
    } else if (const std::string path = FindHistoryFile(options); !path.empty()) {
        paths.push_back(path);
    }
    std::error_code folderError;
    // A card given as a path to a file has already filled the list, so a wrong history folder does
    // not matter to it.
    if (paths.empty() && !std::filesystem::is_directory(options.folder, folderError)) {
        // "No history" would send the user looking for a card when the folder itself is wrong.
        const std::string reason = folderError ? folderError.message() : "not a folder";
        WriteErrorLine(platform::SystemTextToUtf16("carvisk: history folder " + options.folder + ": " + reason));
        return kExitCommandLine;
    }
    if (paths.empty()) {
        WriteErrorLine(platform::SystemTextToUtf16(
            options.card.empty() ? "carvisk: no history files (*.jsonl) in " + options.folder
                                 : "carvisk: no history for '" + options.card + "' in " + options.folder));
        return kExitCommandLine;
    }
    // The chart's file is checked before anything is printed: a planted link or FIFO ends the command.
    if (std::string error; !options.plotFile.empty() && !CheckOutputFile(options.plotFile, error)) {
        WriteErrorLine(platform::SystemTextToUtf16("carvisk: " + error));
        return kExitOutputFile;
    }
    // Both vectors run parallel to paths: index i means the same card in all three, so each pass
    // of the loop must add exactly one element to each.
    std::vector<WearHistory> histories;
    std::vector<int> skipped;
    for (const std::string& path : paths) {
        WearHistory h;
        // The file name without its extension serves as the card's name in the JSON and in the
        // chart's legend: SDHE32G-2882400001.jsonl gives SDHE32G-2882400001.
        h.name = std::filesystem::path(path).stem().string();
        // The counter is added first because LoadHistory reports the unreadable lines through a
        // reference to this element.
        skipped.push_back(0);
        h.points = LoadHistory(ReadWholeFile(path), skipped.back());
        h.forecast = ForecastWear(h.points, options.lifeWarnPercent);
        histories.push_back(std::move(h));
    }
    // The chart is written before the report is built so that its failure is already in the status
    // the JSON envelope states.
    int status = 0;
    if (!options.plotFile.empty()) {
        if (std::string error;
            !WriteFileAtomically(options.plotFile, HistorySvg(histories, options.lifeWarnPercent), error)) {
            WriteErrorLine(platform::SystemTextToUtf16("carvisk: " + error));
            status = kExitOutputFile;
        }
    }
    std::string text;
    if (options.json) {
        JsonValue root = JsonEnvelopeStart(CommandEnvelope(status));
        root["life_warn_percent"] = JsonValue::Real(options.lifeWarnPercent);
        JsonValue cards = JsonValue::Array();
        for (std::size_t i = 0; i < paths.size(); ++i) cards.Push(HistoryJson(paths[i], histories[i], skipped[i]));
        root["histories"] = std::move(cards);
        text = root.Dump() + "\n";
    } else {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // A blank line separates the cards, with none before the first.
            text += (i == 0 ? "" : "\n") + HistoryText(paths[i], histories[i], skipped[i], options.lifeWarnPercent);
        }
    }
    if (!WriteOutput(text)) {
        WriteErrorLine(L"carvisk: standard output could not be written");
        // This is the same bit a failed chart sets, so the two failures together give the same
        // status as either one; the messages tell them apart.
        status |= kExitOutputFile;
    }
    return status;
}

}  // namespace

// The options live in a shared_ptr because the parser writes to them after this function has
// returned and the stored action reads them after that. The action itself is captured by reference
// and must outlive the parsing.
void AddHistoryCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<HistoryOptions>();
    CLI::App* history = app.add_subcommand(
        "history", "Show how a card wore over the readings kept by --history (every card when none is named)");
    history->add_option("card", options->card,
                        "History file, or the card's name in the history folder (PRODUCT-SERIAL or the serial); "
                        "default: every *.jsonl file of the folder");
    history->add_option("--history", options->folder, "History folder (default: the current folder)");
    history
        ->add_option("--life-warn", options->lifeWarnPercent, "Remaining life (%) whose date is estimated (default 10)")
        ->check(NumberIn(0.0, 100.0));
    history->add_flag("--json", options->json, "Print the readings and forecasts as JSON");
    CLI::Option* plot =
        history->add_option("--plot", options->plotFile,
                            "Write a chart of life remaining over time, with the forecast and the warning threshold, "
                            "as an SVG picture to FILE");
    history->callback([options, plot, &action] {
        // An empty name given on purpose (an unset variable in a script) would otherwise draw nothing.
        if (plot->count() > 0 && options->plotFile.empty()) {
            throw CLI::ValidationError(plot->get_name(), "needs a name, not an empty text");
        }
        // Parsing only stores the command; RunHistory runs when the caller invokes the action.
        action = [options] { return RunHistory(*options); };
    });
}

}  // namespace carvisk::cli
