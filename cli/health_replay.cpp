/*
 * Turns a saved health record back into a report with no card present. Load reads the file and
 * takes one of two roads to a raw record: a bare block that the request's argument and CID
 * describe, or a record file parsed on its own. RunReplay stops with a command-line error when
 * Load gives no record, and otherwise decodes it and passes the result to ReportHealthRecord,
 * whose exit bits it returns unchanged.
 */
#include "cli/health_replay.h"

#include <optional>
#include <span>
#include <string>

#include "cli/card_outcome.h"
#include "cli/console.h"
#include "cli/health_report.h"
#include "cli/textfile.h"
#include "library/health/health_decoder.h"
#include "library/health/hex_text.h"
#include "library/health/record_file.h"
#include "platform/platform.h"

namespace carvisk::cli {
namespace {

constexpr std::size_t kBareBlockSize = 512;

// The error text is what RunReplay prints when the record is empty.
struct Loaded {
    std::optional<health::RawRecord> record;
    std::string error;
};

Loaded Load(const ReplayRequest& request) {
    Loaded loaded;
    const std::string bytes = ReadWholeFile(request.file);
    // An empty file and an unreadable one both arrive as an empty string, so they share this
    // message.
    if (bytes.empty()) {
        loaded.error = "cannot read " + request.file + " (a regular file of at most 64 MiB is needed)";
        return loaded;
    }
    // Either option alone selects the bare-block road, so a lone one is refused below instead of
    // being ignored by the record-file parser.
    if (!request.genCmdArg.empty() || !request.cidHex.empty()) {
        // A bare block as other tools save it: its argument and the card's CID say what it is.
        const std::optional<std::uint32_t> arg = health::ParseArgument(request.genCmdArg);
        if (!arg || request.cidHex.empty()) {
            loaded.error = "a bare block needs --gen-cmd-arg (0x...) and --cid (32 hex digits)";
            return loaded;
        }
        // The span below covers exactly 512 bytes, so a shorter file has to be refused before it
        // is built.
        if (bytes.size() != kBareBlockSize) {
            loaded.error = request.file + " holds " + std::to_string(bytes.size()) + " bytes, not a 512-byte block";
            return loaded;
        }
        const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
        health::RecordParse parsed =
            health::RecordFromBareBlock(std::span<const std::uint8_t>(first, kBareBlockSize), *arg, request.cidHex);
        loaded.record = std::move(parsed.record);
        loaded.error = parsed.error;
        return loaded;
    }
    health::RecordParse parsed = health::ParseRecordFile(bytes);
    loaded.record = std::move(parsed.record);
    if (!loaded.record) loaded.error = request.file + ": " + parsed.error;
    return loaded;
}

}  // namespace

int RunReplay(const ReplayRequest& request) {
    const Loaded loaded = Load(request);
    if (!loaded.record) {
        WriteErrorLine(platform::SystemTextToUtf16("carvisk: --replay: " + loaded.error));
        return kExitCommandLine;
    }
    return ReportHealthRecord({"file", request.file}, health::DecodeHealthRecord(*loaded.record), request.json,
                              request.thresholds);
}

}  // namespace carvisk::cli
