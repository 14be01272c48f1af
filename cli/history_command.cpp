// `carvisk history CARD`: how a card's remaining life, bad blocks and erases moved over the readings
// that `read --history DIR` kept, and when remaining life will reach the warning threshold.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <sstream>
#include <system_error>

#include "cli/card_history.h"
#include "cli/card_outcome.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/number_option.h"
#include "cli/textfile.h"
#include "platform/platform.h"

namespace carvisk::cli {
namespace {

struct HistoryOptions {
    std::string card;
    std::string folder = ".";
    double lifeWarnPercent = 10.0;
};

// A file path as given, or a name ("SDHE32G-2882400001", or just the serial) in the history folder.
std::string FindHistoryFile(const HistoryOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (fs::is_regular_file(options.card, ignored)) return options.card;
    const fs::path exact = fs::path(options.folder) / (options.card + ".jsonl");
    if (fs::is_regular_file(exact, ignored)) return exact.string();
    for (const auto& entry : fs::directory_iterator(options.folder, ignored)) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = "-" + options.card + ".jsonl";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return entry.path().string();
        }
    }
    return {};
}

std::string UtcDate(std::int64_t unixTime) {
    const std::time_t time = static_cast<std::time_t>(unixTime);
    std::tm parts{};
#ifdef _WIN32
    const bool known = gmtime_s(&parts, &time) == 0;
#else
    const bool known = gmtime_r(&time, &parts) != nullptr;
#endif
    if (!known) return "(no date)";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

int RunHistory(const HistoryOptions& options) {
    const std::string path = FindHistoryFile(options);
    std::error_code folderError;
    if (path.empty() && !std::filesystem::is_directory(options.folder, folderError)) {
        // "No history" would send the user looking for a card when the folder itself is wrong.
        const std::string reason = folderError ? folderError.message() : "not a folder";
        WriteErrorLine(platform::SystemTextToUtf16("carvisk: history folder " + options.folder + ": " + reason));
        return kExitCommandLine;
    }
    if (path.empty()) {
        WriteErrorLine(
            platform::SystemTextToUtf16("carvisk: no history for '" + options.card + "' in " + options.folder));
        return kExitCommandLine;
    }
    int skipped = 0;
    const std::vector<HistoryPoint> points = LoadHistory(ReadWholeFile(path), skipped);
    std::ostringstream out;
    out << "History of " << path << ": " << points.size() << " reading" << (points.size() == 1 ? "" : "s");
    if (skipped != 0) out << " (" << skipped << " unreadable line" << (skipped == 1 ? "" : "s") << " skipped)";
    out << "\n\n"
        << std::left << std::setw(22) << "TIME" << std::setw(18) << "LIFE REMAINING" << std::setw(18)
        << "LATER BAD BLOCKS"
        << "TOTAL ERASES\n";
    for (const HistoryPoint& p : points) {
        std::ostringstream life;
        life << std::fixed << std::setprecision(3) << p.lifeRemainingPercent << " %";
        out << std::setw(22) << UtcDate(p.unixTime) << std::setw(18) << life.str() << std::setw(18) << p.laterBadBlocks
            << p.totalEraseCount << '\n';
    }
    const WearForecast forecast = ForecastWear(points, options.lifeWarnPercent);
    out << '\n';
    if (!forecast.possible) {
        out << "Estimate: " << forecast.why << ".\n";
    } else {
        if (forecast.ratesKnown) {
            out << std::fixed << std::setprecision(1) << "Erase rate: " << forecast.erasesPerDay << " erases per day ("
                << std::setprecision(4) << forecast.lifePercentPerDay << " % of the life per day)\n";
        } else {
            out << "Erase rate: " << forecast.why << ".\n";
        }
        std::ostringstream threshold;
        threshold << std::fixed << std::setprecision(1) << options.lifeWarnPercent << " %";
        if (forecast.alreadyReached) {
            out << "Life remaining is already at or below " << threshold.str() << ".\n";
        } else {
            out << "Life remaining reaches " << threshold.str() << " around " << UtcDate(forecast.thresholdUnixTime)
                << ".\n";
        }
    }
    WriteOutput(out.str());
    return 0;
}

}  // namespace

void AddHistoryCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<HistoryOptions>();
    CLI::App* history = app.add_subcommand("history", "Show how a card wore over the readings kept by --history");
    history
        ->add_option("card", options->card,
                     "History file, or the card's name in the history folder (PRODUCT-SERIAL or the serial)")
        ->required();
    history->add_option("--history", options->folder, "History folder (default: the current folder)");
    history
        ->add_option("--life-warn", options->lifeWarnPercent, "Remaining life (%) whose date is estimated (default 10)")
        ->check(NumberIn(0.0, 100.0));
    history->callback([options, &action] { action = [options] { return RunHistory(*options); }; });
}

}  // namespace carvisk::cli
