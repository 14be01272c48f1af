#include "cli/card_history.h"

#include "cli/json_value.h"
#include "cli/reports.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace carvisk::cli {

std::string HistoryFileName(const CardOutcome& outcome) {
    return carvisk::HistoryFileName(platform::utf8::FromUtf16Replacing(outcome.reading.cid.customizedId),
                                    outcome.reading.cid.serialNumber);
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

}  // namespace carvisk::cli
