// `carvisk recover DRIVE`: puts right a card whose read died between the first command sector and the
// restore of sector 0. Under the same claim a reading takes, it sends the leave-special-mode sectors
// (a card with the firmware may still be in its mode) and writes the journaled sector 0 back, but
// only with a journal that belongs to this card and only over one of our own command sectors: a card
// whose sector 0 holds anything else is another card (the journal names the reader, the serial where
// known) and is never written.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli/card_journal.h"
#include "cli/card_outcome.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/drive_scan.h"
#include "common/error.h"
#include "common/error_codes.h"
#include "common/usb_drive.h"
#include "library/sector_zero_restore.h"
#include "library/session.h"
#include "library/transport/special_mode2_cmd.h"
#include "platform/platform.h"

namespace carvisk::cli {
namespace {

struct RecoverOptions {
    std::string drive;
    std::string journalFolder;
    std::string configPath;
};

void Say(const std::string& text) { WriteOutput(text + "\n"); }

bool DriveKnown(platform::Backend& backend, const std::string& drive) {
    const std::string disk = WholeDiskOf(backend, drive);
    for (const ScannedDrive& scanned : ScanDrives(backend)) {
        if (SameDrive(scanned.name, drive) || (!disk.empty() && SameDrive(scanned.name, disk))) return true;
    }
    return false;
}

int RunRecover(const RecoverOptions& options) {
    platform::Backend& backend = platform::CurrentBackend();
    if (const std::string unusable = backend.WhyUnavailable(); !unusable.empty()) {
        WriteErrorLine(platform::SystemTextToUtf16("carvisk: " + unusable));
        return kExitDeviceOpen;
    }
    const std::string folder = options.journalFolder.empty() ? DefaultJournalFolder() : options.journalFolder;
    if (folder.empty()) {
        WriteErrorLine(L"carvisk: no state folder known; name the journal folder with --journal");
        return kExitCommandLine;
    }
    const CardIdentity identity = IdentityOf(backend, options.drive);
    const std::string path = JournalPath(folder, identity);
    JournalRecord record;
    std::string problem;
    if (!LoadJournal(path, record, problem)) {
        std::error_code ignored;
        if (!std::filesystem::exists(path, ignored)) {
            // A drive the system does not show has nothing to restore, but saying so would hide a typo.
            if (!DriveKnown(backend, options.drive)) {
                WriteErrorLine(platform::SystemTextToUtf16("carvisk: no drive " + options.drive +
                                                       " found ('carvisk scan' lists them); nothing was written"));
                return kExitDeviceOpen;
            }
            Say("No sector 0 journal for " + options.drive + " (" + identity.stableId + "): nothing to recover.");
            return 0;
        }
        WriteErrorLine(platform::SystemTextToUtf16("carvisk: " + path + ": " + problem + "; nothing was written"));
        return kExitReadFailed;
    }
    if (!(record.identity == identity)) {
        WriteErrorLine(platform::SystemTextToUtf16(
            "carvisk: the journal " + path + " belongs to " + record.identity.stableId +
            (record.identity.cardSerial.empty() ? "" : " card " + record.identity.cardSerial) +
            ", not to this card; nothing was written"));
        return kExitReadFailed;
    }

    // The session gives the entry key of the configuration, which the leave sectors carry.
    Session session(backend);
    session.Start(platform::ExecutableFolder());
    if (!options.configPath.empty() && session.SetConfigPath(options.configPath) != 0) {
        WriteErrorLine(L"[Error] : " + session.LastError().Message());
        return kExitCommandLine;
    }
    platform::VolumeService& volumes = backend.Volumes();
    const std::wstring drive = platform::SystemTextToUtf16(options.drive);
    try {
        // The same claim a reading takes: refused while a reading (or anything else) holds the card,
        // so a running reading's journal is never taken for an interrupted one's.
        CUsbDrive usbDrive(volumes, volumes.VolumePath(drive), false);
        if (usbDrive.LockMissing()) throw CError(error_code::kVolumeInUse, error_text::kVolumeInUse);
        CSpecialMode2Cmd command(&usbDrive, session.State().SmartEntry);
        const SectorZeroRestore outcome = RestoreOwnSectorZero(
            command, record.sectorZero,
            [&backend, &options, &record] { return IdentityOf(backend, options.drive) == record.identity; });
        // Removed while the card is still claimed: no reading can have started a journal of its own.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        usbDrive.Close();
        Say(outcome == SectorZeroRestore::Restored
                ? "Sector 0 of " + options.drive + " restored from " + path + "."
                : "Sector 0 of " + options.drive + " was intact; the card was told to leave its special mode.");
        return 0;
    } catch (const CError& e) {
        if (e.Code() == error_code::kCardChanged) {
            WriteErrorLine(platform::SystemTextToUtf16(
                "carvisk: sector 0 of " + options.drive +
                " holds neither the journal's sector nor a command sector an interrupted read leaves: it is "
                "another card's or was written since; nothing was written, the journal " +
                path + " is kept"));
            return kExitReadFailed;
        }
        WriteErrorLine(L"carvisk: recovery failed, the journal is kept: " + e.Message());
        return FailureExitBit(e.Code());
    }
}

}  // namespace

void AddRecoverCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<RecoverOptions>();
    CLI::App* recover =
        app.add_subcommand("recover", "Restore a card's sector 0 from the journal an interrupted read left behind");
    recover->add_option("drive", options->drive, "Drive of the card, as given to 'carvisk read'")->required();
    recover->add_option("--journal", options->journalFolder,
                        "Folder of the sector 0 journal (default: the user's state folder, carvisk/)");
    recover->add_option("--config", options->configPath,
                        "Library configuration file (default: 'config' beside the program)");
    recover->callback([options, &action] { action = [options] { return RunRecover(*options); }; });
}

}  // namespace carvisk::cli
