// `carvisk read DRIVE... [--all]`: SMART acquisitions through the library's C++ sessions, one per card
// and thread, then every value the library reports as text, JSON or a Prometheus textfile, and an
// exit status whose bits say what went wrong (see ExitBit).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "cli/card_history.h"
#include "cli/card_journal.h"
#include "cli/card_outcome.h"
#include "cli/card_reads.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/drive_scan.h"
#include "cli/health_read.h"
#include "cli/health_replay.h"
#include "cli/health_report.h"
#include "cli/json_value.h"
#include "cli/number_option.h"
#include "cli/read_summary.h"
#include "cli/reports.h"
#include "cli/textfile.h"
#include "cli/tool_report.h"
#include "common/error.h"
#include "common/error_codes.h"
#include "library/transport/command_trace.h"
#include "platform/platform.h"

namespace carvisk::cli {
namespace {

struct ReadOptions {
    std::vector<std::string> drives;
    bool all = false;
    bool json = false;
    std::string prometheusFile;
    std::string historyFolder;
    std::string reportFile;
    std::string traceFile;
    CardRequest card;
    int readerTypeNumber = 0;  // --reader-type as given; the callback turns it into card.readerType
    ReadSettings settings;
    double badBlockWarnPercent = 2.0;
    ReplayRequest replay;     // --replay FILE: a saved health record instead of a card
    std::string saveRawFile;  // --save-raw FILE: the health record read through a built-in slot
    bool maskSerial = false;  // --mask-serial: that record without the CID's serial number
};

HealthReadRequest HealthRequestOf(const ReadOptions& options, const std::string& device) {
    HealthReadRequest request;
    request.device = device;
    request.thresholds = options.settings.thresholds;
    request.saveRawFile = options.saveRawFile;
    request.maskSerial = options.maskSerial;
    return request;
}

// One card in a built-in slot through the SD command road.
HealthOutcome ReadHealthRecordOf(platform::Backend& backend, const ReadOptions& options, const std::string& device) {
    return ReadHealthOutcome(backend, HealthRequestOf(options, device));
}

std::string ErrorText(const CardOutcome& outcome) {
    char code[64];
    std::snprintf(code, sizeof code, "0x%X (sub-code %d)", static_cast<unsigned>(outcome.errorCode),
                  static_cast<int>(outcome.errorSubCode));
    return std::string("error ") + code + ": " + outcome.errorMessage;
}

std::string LocalTimeText() {
    const platform::LocalTime t = platform::CurrentLocalTime();
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::string JsonOutput(const std::vector<CardOutcome>& outcomes, int exitStatus,
                       const std::vector<ToolMessage>& messages, const std::vector<HealthOutcome>& health = {}) {
    JsonEnvelope envelope = CommandEnvelope(exitStatus);
    for (const CardOutcome& outcome : outcomes) {
        if (!outcome.libraryVersion.empty()) envelope.libraryVersion = outcome.libraryVersion;
    }
    envelope.messages = messages;
    envelope.unixTime =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    envelope.localTime = LocalTimeText();
    return JsonReport(envelope, outcomes, HealthRecordsJson(health));
}

// Standard output that could not be written (a full disk, a closed pipe) is an output file lost.
int Emit(const std::string& text) {
    if (WriteOutput(text)) return 0;
    WriteErrorLine(L"carvisk: standard output could not be written");
    return kExitOutputFile;
}

// Each message as one line on standard error, a failed card's headed by its error's kind.
void WriteMessages(const std::vector<ToolMessage>& messages) {
    for (const ToolMessage& message : messages) {
        const std::string heading = message.cardFailure ? FailureHeading(*message.cardFailure) : "carvisk";
        WriteErrorLine(platform::SystemTextToUtf16(heading + ": " + message.text));
    }
}

// Every output of the readings: the exit bits, --history, --report, --prometheus, then the text or
// JSON on standard output and the messages on standard error.
int ReportReadings(platform::Backend& backend, const ReadOptions& options, const std::vector<CardOutcome>& outcomes,
                   const std::vector<HealthOutcome>& health, std::vector<ToolMessage> messages) {
    int exitStatus = 0;
    for (const CardOutcome& outcome : outcomes) {
        exitStatus |= ExitBits(outcome);
        if (!outcome.success) {
            messages.push_back({(outcomes.size() > 1 ? outcome.drive + ": " : std::string()) + ErrorText(outcome),
                                "error", KindOf(outcome.errorCode)});
        }
        // Not Carvisk's own family, in a reader where no other family's record can be reached (such a
        // card in a built-in slot went to the SD command road: ReadFailedSlotCards took it out).
        if (!outcome.success && outcome.errorCode == error_code::kIncorrectContents &&
            outcome.readerType == ReaderType::Ordinary) {
            messages.push_back({outcome.drive + " holds no record of Carvisk's own family; " + kUsbReaderNote,
                                "information", std::nullopt});
        }
    }
    for (const HealthOutcome& outcome : health) {
        exitStatus |= ExitBits(outcome);
        if (!outcome.problem.empty()) {
            messages.push_back(
                {outcome.device + ": " + outcome.problem, outcome.reached ? "warning" : "error", std::nullopt});
        }
        if (!outcome.saveError.empty()) messages.push_back({"--save-raw: " + outcome.saveError, "error", std::nullopt});
    }
    if (!options.historyFolder.empty()) {
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        std::vector<std::string> errors;
        for (const CardOutcome& outcome : outcomes) {
            std::string error;
            if (outcome.success && !AppendHistory(options.historyFolder, outcome, now, error)) errors.push_back(error);
        }
        for (const HealthOutcome& outcome : health) {
            std::string error;
            if (Understood(outcome) && !AppendHealthHistory(options.historyFolder, outcome, now, error)) {
                errors.push_back(error);
            }
        }
        for (const std::string& error : errors) {
            messages.push_back({"history: " + error, "error", std::nullopt});
            exitStatus |= kExitOutputFile;
        }
    }
    if (!options.reportFile.empty()) {
        std::string error;
        if (outcomes.size() == 1 && !WriteToolReport(backend, options.reportFile, outcomes.front(), error)) {
            messages.push_back({"report: " + error, "error", std::nullopt});
            exitStatus |= kExitOutputFile;
        }
        // The desktop tool's report file has no form for another family's record.
        for (const HealthOutcome& outcome : health) {
            messages.push_back({"report: not written for " + outcome.device +
                                    ": the desktop tool's report file holds Carvisk's own family's record only",
                                "error", std::nullopt});
            exitStatus |= kExitOutputFile;
        }
    }
    if (!options.prometheusFile.empty()) {
        std::string error;
        // Standard output has no previous file to keep a last success time from.
        const std::string previous =
            options.prometheusFile == "-" ? std::string() : ReadWholeFile(options.prometheusFile);
        if (!WriteFileAtomically(options.prometheusFile, PrometheusReport(outcomes, health, previous), error)) {
            messages.push_back({"metrics: " + error, "error", std::nullopt});
            exitStatus |= kExitOutputFile;
        }
    }
    // One card named, of another family: the record alone, as --replay prints it.
    const bool oneRecord = outcomes.empty() && health.size() == 1 && health.front().reached && !options.all;
    if (options.json) {
        if (!oneRecord) return exitStatus | Emit(JsonOutput(outcomes, exitStatus, messages, health));
        JsonEnvelope envelope = CommandEnvelope(exitStatus);
        envelope.messages = messages;
        JsonValue root = JsonEnvelopeStart(envelope);
        root["health_record"] =
            HealthRecordJson({"device", health.front().device}, health.front().result, health.front().verdict);
        return exitStatus | Emit(root.Dump() + "\n");
    }
    if (options.prometheusFile == "-" || options.reportFile == "-") {
        // Standard output carries that file: the errors still go to standard error.
        WriteMessages(messages);
        return exitStatus;
    }
    const bool several = outcomes.size() + health.size() > 1;
    std::string text;
    const auto heading = [&](const std::string& drive) {
        if (several) text += (text.empty() ? "" : "\n") + std::string("=== ") + drive + " ===\n";
    };
    for (const CardOutcome& outcome : outcomes) {
        if (!outcome.success) continue;
        heading(outcome.drive);
        text += TextReport(outcome);
    }
    for (const HealthOutcome& outcome : health) {
        if (!outcome.reached) continue;
        heading(outcome.device);
        text += HealthRecordText({"device", outcome.device}, outcome.result, outcome.verdict);
    }
    if ((outcomes.size() > 1 || options.all) && !outcomes.empty()) {
        text += (text.empty() ? "" : "\n") + SummaryTable(outcomes);
    }
    exitStatus |= Emit(text);
    WriteMessages(messages);
    return exitStatus;
}

int RunRead(ReadOptions options) {
    // A trace that cannot be written stops the reading before any device is touched.
    if (std::string error; !options.traceFile.empty() && !CheckOutputFile(options.traceFile, error)) {
        const std::vector<ToolMessage> messages{{"trace: " + error, "error", std::nullopt}};
        if (options.json) {
            WriteOutput(JsonOutput({}, kExitOutputFile, messages));
        } else {
            WriteMessages(messages);
        }
        return kExitOutputFile;
    }
    // --trace records every device command of the readings (and of --all's search), for bug reports.
    std::unique_ptr<TracedBackend> traced;
    try {
        traced =
            std::make_unique<TracedBackend>(platform::CurrentBackend(), platform::SystemTextToUtf16(options.traceFile));
    } catch (const CError& e) {
        WriteErrorLine(L"carvisk: trace: " + e.Message());
        return kExitOutputFile;
    }
    platform::Backend& backend = traced->Get();
    std::vector<ToolMessage> messages;
    // A world that could not be loaded is said once, not as "drive not found" for every card.
    const std::string unusable = backend.WhyUnavailable();
    if (!unusable.empty()) {
        messages.push_back({unusable, "error", std::nullopt});
        if (options.json) {
            return kExitDeviceOpen | Emit(JsonOutput({}, kExitDeviceOpen, messages));
        } else {
            WriteErrorLine(platform::SystemTextToUtf16("carvisk: " + unusable));
        }
        return kExitDeviceOpen;
    }
    const std::vector<ScannedDrive> scanned = ScanDrives(backend);
    // A card of another family in a built-in slot: its health record through the SD command road.
    const bool oneNamed = !options.all && options.drives.size() == 1;
    if (oneNamed && TakesHealthRoadFirst(backend, scanned, options.drives.front())) {
        return ReportReadings(backend, options, {}, {ReadHealthRecordOf(backend, options, options.drives.front())},
                              messages);
    }
    if (!options.saveRawFile.empty() && !oneNamed) {
        WriteErrorLine(L"carvisk: --save-raw saves the health record of one card in a built-in slot: name it");
        return kExitCommandLine;
    }
    if (options.all) {
        for (const std::string& drive : CardsToRead(scanned)) {
            // An empty vendor reader is an empty slot, not a failed reading.
            if (IsVendorReader(ReaderTypeOfName(drive, scanned)) && !ReaderHoldsCard(backend, drive)) {
                messages.push_back({"no card answers in the vendor reader " + drive, "information", std::nullopt});
                continue;
            }
            options.drives.push_back(drive);
        }
    }
    // Real cards are journaled in the state folder unless told otherwise. A simulated world's cards
    // journal only with --journal: their sectors mostly die with the process, and tests reading the
    // same demo drive side by side would otherwise take each other's journals for interrupted reads.
    const bool native = std::string(backend.Name()) == "native";
    if (options.card.journalFolder.empty() && native) options.card.journalFolder = DefaultJournalFolder();
    if (options.card.journalFolder.empty() && native) {
        messages.push_back({"no state folder known: reading without a sector 0 journal", "warning", std::nullopt});
    }
    // A card named twice (E: E:, or a partition and its disk) is read once: two sessions on one card
    // would refuse each other, and its values would be printed twice.
    std::vector<CardIdentity> named;
    std::vector<std::string> drives;
    for (const std::string& drive : options.drives) {
        const CardIdentity identity = IsVendorReader(ReaderTypeOfName(drive, scanned))
                                          ? CardIdentity{drive, drive, 0, {}}
                                          : IdentityOf(scanned, drive, WholeDiskOf(backend, drive), backend.Volumes());
        const auto same = std::find(named.begin(), named.end(), identity);
        if (same != named.end()) {
            messages.push_back(
                {drive + " is the card " + same->drive + " names: read once", "information", std::nullopt});
            continue;
        }
        named.push_back(identity);
        drives.push_back(drive);
    }
    options.drives = drives;
    std::vector<CardRequest> requests;
    // A vendor reader is named by its device path; it needs no drive.
    if (options.drives.empty() && IsVendorReader(options.card.readerType) && !options.all) {
        options.drives.emplace_back();
    }
    for (const std::string& drive : options.drives) {
        CardRequest request = options.card;
        request.drive = drive;
        // A vendor reader goes by the name the scan shows it under: that name is its device path.
        const ReaderType readerType =
            options.card.device.empty() ? ReaderTypeOfName(drive, scanned) : ReaderType::Ordinary;
        if (IsVendorReader(readerType)) {
            request.readerType = IsVendorReader(options.card.readerType) ? options.card.readerType : readerType;
            request.device = drive;
            request.drive.clear();
        }
        requests.push_back(request);
    }
    options.settings.thresholds.badBlockWarningRatio = options.badBlockWarnPercent / 100.0;
    // Progress for a person at a terminal while several cards are read; never in JSON or a pipe.
    const bool showProgress = !options.json && requests.size() > 1 && platform::StandardErrorIsTerminal();
    if (showProgress) {
        WriteErrorLine(platform::SystemTextToUtf16("Reading " + std::to_string(requests.size()) + " cards..."));
        options.settings.onFinished = [total = requests.size()](const CardOutcome& outcome, std::size_t finished) {
            WriteErrorLine(platform::SystemTextToUtf16("[" + std::to_string(finished) + "/" + std::to_string(total) +
                                                       "] " + outcome.drive +
                                                       (outcome.success ? ": read" : ": failed")));
        };
    }
    std::vector<CardOutcome> outcomes = ReadCards(backend, scanned, requests, options.settings);
    // Not read as Carvisk's own firmware, but a card in a built-in slot: the road of the other families,
    // where the own road's failure allows it (ReadFailedSlotCards says when).
    std::vector<HealthOutcome> health = ReadFailedSlotCards(backend, HealthRequestOf(options, {}), outcomes);
    if (options.all) {
        // The built-in slots' cards that only the SD command road reads (an eMMC, a card the scan does
        // not list as a disk).
        for (const std::wstring& device : backend.SdCards().ListCards()) {
            const std::string name = platform::Utf16ToSystemText(device);
            if (TakesHealthRoadFirst(backend, scanned, name))
                health.push_back(ReadHealthRecordOf(backend, options, name));
        }
        // An empty slot is not an error: the timer reads whatever is there, and the metrics say none was.
        if (outcomes.empty() && health.empty()) {
            messages.push_back(
                {"no SD card found to read (card readers and SD slots, nothing mounted)", "information", std::nullopt});
        }
    }
    int status = requests.empty() && !options.all ? kExitCommandLine : 0;
    if (!options.saveRawFile.empty() && health.empty()) {
        // The reading itself is still shown: only the file asked for is missing.
        messages.push_back(
            {"--save-raw: not written: the card was read by its own firmware's road, which keeps no "
             "raw record",
             "error", std::nullopt});
        status |= kExitOutputFile;
    }
    return status | ReportReadings(backend, options, outcomes, health, messages);
}

}  // namespace

void AddReadCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<ReadOptions>();
    CLI::App* read = app.add_subcommand("read", "Read the SMART records of cards and print every value");
    read->add_option("drive", options->drives,
                     "Drives of the cards: block devices such as /dev/sdb1 on Linux, drives such as E: on "
                     "Windows or in a simulated world, vendor readers by the name 'carvisk scan' shows; several "
                     "are read in parallel");
    read->add_flag("--all", options->all,
                   "Read every SD card the scan finds in a card reader, SD slot or vendor reader, none with a "
                   "mounted file system, and the health record of every card in a built-in slot that only SD "
                   "command 56 or EXT_CSD reads (an eMMC)");
    read->add_flag("--json", options->json, "Print one JSON document (see docs/JSON.md) instead of text");
    CLI::Option* prometheus =
        read->add_option("--prometheus", options->prometheusFile,
                         "Also write the values as a node_exporter textfile (replaced atomically; - for standard "
                         "output instead of the text report)");
    CLI::Option* report =
        read->add_option("--report", options->reportFile,
                         "Also write the desktop tool's report file of the reading (UTF-16, as Tessaly saves it); "
                         "one card only");
    CLI::Option* history =
        read->add_option("--history", options->historyFolder,
                         "Append each successful reading as one JSON line to a file per card in this folder "
                         "(made, for the user alone, when missing)");
    CLI::Option* trace =
        read->add_option("--trace", options->traceFile,
                         "Record every command sent to the devices (no card data) in this file, for a bug report");
    read->add_option("--journal", options->card.journalFolder,
                     "Folder of the sector 0 journal (default: the user's state folder, carvisk/; simulated "
                     "worlds: none)");
    read->add_option("--timeout", options->settings.timeoutSeconds,
                     "Seconds each card may take before it is asked to stop (default 120)")
        ->check(NumberIn(1.0, 86400.0));
    read->add_option("--life-warn", options->settings.thresholds.lifeWarningPercent,
                     "Remaining life (%) at or below which the card is a warning (default 10)")
        ->check(NumberIn(0.0, 100.0));
    read->add_option("--life-fail", options->settings.thresholds.lifeFailingPercent,
                     "Remaining life (%) at or below which the card is failing (default 0)")
        ->check(NumberIn(0.0, 100.0));
    read->add_option("--bad-blocks-warn", options->badBlockWarnPercent,
                     "Later bad blocks (% of the physical blocks) above which the card is a warning (default 2)")
        ->check(NumberIn(0.0, 100.0));
    read->add_option("--spare-warn", options->settings.thresholds.spareWarningBlocks,
                     "Spare blocks at or below which the card is a warning (default 4)")
        ->check(WholeNumberIn(0, 0xFFFFFFFF));
    read->add_option("--spare-fail", options->settings.thresholds.spareFailingBlocks,
                     "Spare blocks at or below which the card is failing (default 0)")
        ->check(WholeNumberIn(0, 0xFFFFFFFF));
    read->add_option("--worn-block-warn", options->settings.thresholds.wornBlockWarningPercent,
                     "Erases of the most erased block, in % of the rated P/E cycles, above which the card is a "
                     "warning (default 100: a block past its rated cycles)")
        ->check(NumberIn(0.0, 1000.0));
    read->add_option("--reader-type", options->readerTypeNumber,
                     "0: ordinary card reader or slot (default; a vendor reader's name gives 1); 1: vendor reader "
                     "via its driver; 2: vendor reader via SCSI pass-through")
        ->check(WholeNumberIn(0, 2));
    read->add_option("--device", options->card.device, "Device path of the vendor reader (reader types 1 and 2)");
    read->add_option("--func-sel", options->card.funcSel,
                     "Detail data to read: bit 0 erase counts, bit 1 read counts, bit 2 bad blocks (default 7)")
        ->check(WholeNumberIn(0, 255));
    read->add_option("--smart-version", options->card.smartVersion,
                     "2: sector exchange; 3: file exchange first (default: as the configuration says)")
        ->check(WholeNumberIn(2, 3));
    read->add_option("--config", options->card.configPath,
                     "Library configuration file (default: 'config' beside the program)");
    CLI::Option* replay =
        read->add_option("--replay", options->replay.file,
                         "Decode a health record saved before (docs/HEALTH_RECORDS.md), or a bare 512-byte block with "
                         "--gen-cmd-arg and --cid, instead of reading a card");
    read->add_option("--save-raw", options->saveRawFile,
                     "With one card in a built-in slot read by SD command 56 or EXT_CSD: save every byte the "
                     "decoder reads as a raw record (docs/HEALTH_RECORDS.md) for --replay");
    read->add_flag("--mask-serial", options->maskSerial,
                   "With --save-raw: replace the CID's serial number by zeros, for a record attached to a report");
    read->add_option("--gen-cmd-arg", options->replay.genCmdArg,
                     "With --replay of a bare block: the GEN_CMD argument it was read with (0x...)");
    read->add_option("--cid", options->replay.cidHex, "With --replay of a bare block: the card's CID (32 hex digits)");
    read->callback([options, prometheus, report, history, trace, replay, &action] {
        if (replay->count() > 0) {
            // A record file stands in for the card: nothing else to read, nothing to write beside it.
            if (options->replay.file.empty()) throw CLI::ValidationError("--replay", "needs a name, not an empty text");
            if (!options->drives.empty() || options->all || !options->prometheusFile.empty() ||
                !options->reportFile.empty() || !options->historyFolder.empty() || !options->traceFile.empty()) {
                throw CLI::ValidationError("--replay",
                                           "decodes a saved record: no drive, --all or output files beside it");
            }
            options->replay.json = options->json;
            options->replay.thresholds = options->settings.thresholds;
            action = [options] { return RunReplay(options->replay); };
            return;
        }
        if (options->maskSerial && options->saveRawFile.empty()) {
            throw CLI::ValidationError("--mask-serial", "goes with --save-raw");
        }
        if (!options->replay.genCmdArg.empty() || !options->replay.cidHex.empty()) {
            throw CLI::ValidationError("read", "--gen-cmd-arg and --cid go with --replay");
        }
        // An empty name given on purpose (an unset variable in a script) would otherwise write nothing.
        for (const CLI::Option* named : {prometheus, report, history, trace}) {
            if (named->count() > 0 && named->as<std::string>().empty()) {
                throw CLI::ValidationError(named->get_name(), "needs a name, not an empty text");
            }
        }
        const int toStandardOutput = static_cast<int>(options->prometheusFile == "-") +
                                     static_cast<int>(options->reportFile == "-") + static_cast<int>(options->json);
        if (toStandardOutput > 1) {
            throw CLI::ValidationError("read",
                                       "only one of --json, --prometheus - and --report - can take standard output");
        }
        // The number becomes its type here; the range check lets no number through that names none.
        if (!ReaderTypeFromNumber(options->readerTypeNumber, options->card.readerType)) {
            throw CLI::ValidationError("--reader-type", "names no reader type");
        }
        const bool vendorReader = IsVendorReader(options->card.readerType);
        if (vendorReader && options->card.device.empty() && options->drives.empty()) {
            throw CLI::ValidationError("read",
                                       "name the vendor reader as 'carvisk scan' shows it, or with --device PATH");
        }
        if (options->drives.empty() && !options->all && !vendorReader) {
            throw CLI::ValidationError("read", "name a drive or use --all");
        }
        const bool oneCard = vendorReader || (!options->all && options->drives.size() == 1);
        if (!options->reportFile.empty() && !oneCard) {
            throw CLI::ValidationError("read", "--report writes the report of one card: name exactly one drive");
        }
        action = [options] { return RunRead(*options); };
    });
}

}  // namespace carvisk::cli
