/*
 * Appends readings to per-card history files, one JSON record for each call. Card readings and
 * health records each build their own line and derive a file name from product text and serial
 * number, then share one helper that makes the folder before writing. Failure comes back as false
 * with a message in the error string.
 */
#include "cli/card_history.h"

#include "cli/health_report.h"
#include "cli/json_value.h"
#include "cli/reports.h"
#include "library/health/card_identity.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace carvisk::cli {

std::string HistoryFileName(const CardOutcome& outcome) {
    // The qualifier is needed: inside this namespace the plain name finds the overloads declared
    // here, which hide the outer function.
    return carvisk::HistoryFileName(platform::utf8::FromUtf16Replacing(outcome.reading.cid.customizedId),
                                    outcome.reading.cid.serialNumber);
}

namespace {

// The error string is written only on failure, so callers must go by the return value.
bool AppendLine(const std::string& folder, const std::string& path, const std::string& line, std::string& error) {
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

}  // namespace

bool AppendHistory(const std::string& folder, const CardOutcome& outcome, std::int64_t unixTime, std::string& error) {
    std::string line = "{\"time_t\":" + std::to_string(unixTime) + ",\"reading\":";
    // The device JSON is spliced in as finished text. Its trailing newlines are removed next, or
    // the closing brace would land on a second line and split the record.
    line += DeviceJsonLine(outcome);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    line += "}\n";
    return AppendLine(folder, folder + "/" + HistoryFileName(outcome), line, error);
}

std::string HistoryFileName(const HealthOutcome& outcome) {
    const health::RawRecord& record = outcome.result.record;
    // Without a CID, or without a product name in it, the name falls back to "card", and a missing
    // serial to 0. Cards lacking both therefore share one file.
    const std::string product =
        record.cid ? health::ProductName(*record.cid, IsMmc(outcome)).value_or("card") : std::string("card");
    return carvisk::HistoryFileName(product, SerialOf(outcome).value_or(0));
}

bool AppendHealthHistory(const std::string& folder, const HealthOutcome& outcome, std::int64_t unixTime,
                         std::string& error) {
    JsonValue line = JsonValue::Object();
    line["time_t"] = JsonValue::Signed(unixTime);
    line["health_record"] = HealthRecordJson({"device", outcome.device}, outcome.result, outcome.verdict);
    return AppendLine(folder, folder + "/" + HistoryFileName(outcome), line.Dump(-1) + "\n", error);
}

}  // namespace carvisk::cli
