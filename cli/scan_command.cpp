// `carvisk scan [--json]`: the drives and vendor readers the platform sees, with what identifies
// them and the reader type to read them with, and the cards in built-in slots with the family their
// CID names. Never writes to a card, and sends nothing to a card in a slot.
#include <iomanip>
#include <memory>
#include <sstream>

#include "cli/card_outcome.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/drive_scan.h"
#include "cli/health_read.h"
#include "cli/json_value.h"
#include "cli/reports.h"
#include "cli/terminal_text.h"
#include "library/health/card_identity.h"
#include "library/health/hex_text.h"
#include "library/health/road/health_road.h"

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

// A card in a built-in slot, as the kernel shows it: no command is sent to it by a scan.
struct SlotCard {
    std::string device;
    bool isMmc = false;
    std::string family;   // as its CID names it; empty: by the signature of its answer, if any
    std::string product;  // the CID's product name; empty when not printable
};

std::vector<SlotCard> ScanSlotCards(platform::Backend& backend) {
    std::vector<SlotCard> cards;
    for (const std::wstring& device : backend.SdCards().ListCards()) {
        platform::SdCardFacts facts;
        if (backend.SdCards().Describe(device, facts) != platform::Status::Ok) continue;
        SlotCard card{platform::Utf16ToSystemText(device), facts.isMmc, health::NamedFamily(facts), {}};
        if (health::RegisterBytes cid{}; health::DecodeHex(facts.cidHex, cid)) {
            card.product = health::ProductName(cid, facts.isMmc).value_or("");
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

constexpr const char* kFamilyBySignature = "by its answer's signature";

std::string SlotText(const std::vector<SlotCard>& cards) {
    if (cards.empty()) return {};
    std::ostringstream out;
    out << "\nCards in built-in slots (health record through SD command 56 or EXT_CSD; needs CAP_SYS_RAWIO):\n"
        << std::left << std::setw(6) << "TYPE" << std::setw(28) << "FAMILY" << std::setw(10) << "PRODUCT"
        << "DEVICE\n";
    for (const SlotCard& c : cards) {
        out << std::left << std::setw(6) << (c.isMmc ? "eMMC" : "SD") << std::setw(28)
            << (c.family.empty() ? kFamilyBySignature : c.family) << std::setw(10)
            << (c.product.empty() ? "-" : TerminalText(c.product)) << TerminalText(c.device) << '\n';
    }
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

std::string UsbReaderNote(const std::vector<std::string>& inUsbReaders) {
    if (inUsbReaders.empty()) return {};
    std::string drives;
    for (const std::string& name : inUsbReaders) drives += (drives.empty() ? "" : ", ") + name;
    return "(" + drives + "): " + kUsbReaderNote;
}

std::string JsonList(const std::vector<ScannedDrive>& drives, const std::vector<SlotCard>& cards,
                     const std::string& failure, int exitStatus, const std::string& note = {}) {
    JsonEnvelope envelope = CommandEnvelope(exitStatus);
    if (!failure.empty()) envelope.messages.push_back({failure, "error", std::nullopt});
    if (!note.empty()) envelope.messages.push_back({note, "information", std::nullopt});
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
    JsonValue slots = JsonValue::Array();
    for (const SlotCard& c : cards) {
        JsonValue card = JsonValue::Object();
        card["device"] = JsonValue::Text(c.device);
        card["type"] = JsonValue::Text(c.isMmc ? "eMMC" : "SD");
        card["family"] = c.family.empty() ? JsonValue() : JsonValue::Text(c.family);
        if (!c.product.empty()) card["product"] = JsonValue::Text(c.product);
        slots.Push(std::move(card));
    }
    root["slot_cards"] = std::move(slots);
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
                    WriteOutput(JsonList({}, {}, unusable, kExitDeviceOpen));
                } else {
                    WriteErrorLine(platform::SystemTextToUtf16("carvisk: " + unusable));
                }
                return static_cast<int>(kExitDeviceOpen);
            }
            const std::vector<ScannedDrive> drives = ScanDrives(backend);
            const std::vector<SlotCard> cards = ScanSlotCards(backend);
            // Said in the scan, since a card in such a reader shows nothing of its family there.
            const std::string note = UsbReaderNote(CardsInUsbReaders(backend, drives));
            WriteOutput(*json ? JsonList(drives, cards, {}, 0, note)
                              : TextList(drives) + SlotText(cards) + (note.empty() ? "" : "\nNote " + note + ".\n"));
            return 0;
        };
    });
}

}  // namespace carvisk::cli
