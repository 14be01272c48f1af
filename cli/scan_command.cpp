// `carvisk scan [--json]`: the drives and vendor readers the platform sees, with what identifies
// them and the reader type to read them with. Never writes to a card.
#include <iomanip>
#include <memory>
#include <sstream>

#include "cli/card_outcome.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/drive_scan.h"
#include "cli/json_value.h"
#include "cli/reports.h"
#include "cli/terminal_text.h"

namespace carvisk::cli {
namespace {

// A scan finds ordinary drives and vendor readers, which it reads through their driver.
const char* ReaderTypeText(ReaderType type) { return IsVendorReader(type) ? "vendor (1)" : "ordinary (0)"; }

std::string SizeText(const ScannedDrive& d) {
    if (!d.mediumPresent || d.sizeBytes == 0) return "-";
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << static_cast<double>(d.sizeBytes) / 1e9 << " GB";
    return out.str();
}

std::string TextList(const std::vector<ScannedDrive>& drives) {
    std::ostringstream out;
    // The name comes last: a vendor reader's device path is far longer than any column.
    out << std::left << std::setw(10) << "SIZE" << std::setw(10) << "FS" << std::setw(8) << "MEDIUM" << std::setw(11)
        << "REMOVABLE" << std::setw(4) << "SD" << std::setw(14) << "READER TYPE" << std::setw(40) << "ID"
        << "NAME\n";
    for (const ScannedDrive& d : drives) {
        // Names and ids come from the system and the medium: shown with their control characters escaped.
        const std::string fileSystem = !d.fileSystem.empty() ? TerminalText(d.fileSystem) : d.mounted ? "mounted" : "-";
        out << std::left << std::setw(10) << SizeText(d) << std::setw(10) << fileSystem << std::setw(8)
            << (d.mediumPresent ? (d.readOnly ? "ro" : "yes") : "no") << std::setw(11) << (d.removable ? "yes" : "no")
            << std::setw(4) << (d.sdMedia ? "yes" : "no") << std::setw(14) << ReaderTypeText(d.readerType)
            << std::setw(40) << (d.stableId.empty() ? "-" : TerminalText(d.stableId)) << TerminalText(d.name) << '\n';
    }
    return out.str();
}

std::string JsonList(const std::vector<ScannedDrive>& drives, const std::string& failure, int exitStatus) {
    JsonEnvelope envelope = CommandEnvelope(exitStatus);
    if (!failure.empty()) envelope.messages.push_back({failure, "error", std::nullopt});
    JsonValue root = JsonEnvelopeStart(envelope);
    JsonValue list = JsonValue::Array();
    for (const ScannedDrive& d : drives) {
        JsonValue drive = JsonValue::Object();
        drive["name"] = JsonValue::Text(d.name);
        drive["type"] = JsonValue::Text(IsVendorReader(d.readerType) ? "vendor" : "ordinary");
        drive["reader_type"] = JsonValue::Signed(ReaderTypeNumber(d.readerType));
        if (!d.stableId.empty()) drive["stable_id"] = JsonValue::Text(d.stableId);
        drive["disk"] = JsonValue::Text(d.disk);
        drive["removable"] = JsonValue::Bool(d.removable);
        drive["medium_present"] = JsonValue::Bool(d.mediumPresent);
        drive["sd_media"] = JsonValue::Bool(d.sdMedia);
        drive["mounted"] = JsonValue::Bool(d.mounted);
        drive["read_only"] = JsonValue::Bool(d.readOnly);
        if (d.sizeBytes != 0) drive["size_bytes"] = JsonValue::Unsigned(d.sizeBytes);
        if (!d.fileSystem.empty()) drive["file_system"] = JsonValue::Text(d.fileSystem);
        list.Push(std::move(drive));
    }
    root["devices"] = std::move(list);
    return root.Dump();
}

}  // namespace

void AddScanCommand(CLI::App& app, CommandAction& action) {
    auto json = std::make_shared<bool>(false);
    CLI::App* scan = app.add_subcommand("scan", "List the drives and vendor readers the system sees");
    scan->add_flag("--json", *json, "Print JSON instead of a table");
    scan->callback([json, &action] {
        action = [json] {
            platform::Backend& backend = platform::CurrentBackend();
            // A world that could not be loaded lists nothing: an empty table would read as "no drives".
            const std::string unusable = backend.WhyUnavailable();
            if (!unusable.empty()) {
                if (*json) {
                    WriteOutput(JsonList({}, unusable, kExitDeviceOpen));
                } else {
                    WriteErrorLine(platform::SystemTextToUtf16("carvisk: " + unusable));
                }
                return static_cast<int>(kExitDeviceOpen);
            }
            const std::vector<ScannedDrive> drives = ScanDrives(backend);
            WriteOutput(*json ? JsonList(drives, {}, 0) : TextList(drives));
            return 0;
        };
    });
}

}  // namespace carvisk::cli
