/*
 * Keeps a card's sector 0 in a small text file while a reading may overwrite it, and loads that
 * file back. The file's path is built from the identity that IdentityOf finds, so saving and
 * loading meet at one file only when both derive the same stable name and size. FileJournal::Save
 * refuses to replace an existing file, and Discard removes only a file that the same object has
 * written. LoadJournal fills its record line by line and accepts it only when the first line, the
 * sector's length and the checksum all fit.
 */
#include "cli/card_journal.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "cli/drive_scan.h"
#include "cli/textfile.h"
#include "common/error.h"
#include "common/error_codes.h"

namespace carvisk::cli {
namespace {

constexpr const char* kMagic = "carvisk sector 0 journal 1";

// The xor comes before the multiplication, which wraps modulo 2^64. Save writes this value and
// LoadJournal recomputes it, so any change here makes journals already on disk fail their check.
std::uint64_t Checksum(const std::vector<std::uint8_t>& bytes) {  // FNV-1a, 64 bits
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001B3u;
    }
    return hash;
}

std::string HexOf(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Two digits and the terminating zero; 512 bytes become 1024 characters.
    char pair[3];
    for (const std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(b));
        text += pair;
    }
    return text;
}

// Empty text succeeds with no bytes, so the caller has to check the length itself. On a false
// return, out may hold the bytes converted so far.
bool BytesOf(const std::string& hex, std::vector<std::uint8_t>& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) return false;
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

// Makes one file name component out of a device path: "/dev/sdb" becomes "_dev_sdb", so its
// slashes cannot act as folder separators.
std::string SafeName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        name += plain ? c : '_';
    }
    return name;
}

// A word of a command line to copy: quoted when it holds a space.
std::string CommandWord(const std::string& word) {
    return word.find(' ') == std::string::npos ? word : '"' + word + '"';
}

}  // namespace

// Scans anew on each call, so it describes the card that is in the drive at that moment; ReadOne
// hands it to FileJournal for this.
CardIdentity IdentityOf(platform::Backend& backend, const std::string& drive) {
    return IdentityOf(ScanDrives(backend), drive, WholeDiskOf(backend, drive), backend.Volumes());
}

CardIdentity IdentityOf(const std::vector<ScannedDrive>& drives, const std::string& drive, const std::string& wholeDisk,
                        platform::VolumeService& volumes) {
    CardIdentity identity;
    identity.drive = drive;
    // These stand when no scanned drive matches the disk: the name as given, and a size of 0.
    identity.stableId = drive;
    identity.cardSerial = volumes.CardSerialNumber(platform::SystemTextToUtf16(drive));
    // The disk is the drive itself unless the backend names one, and the scan's own entry for the
    // drive overrides both. For "/dev/sdb1" missing from the scan with wholeDisk "/dev/sdb", the
    // loop below looks up "/dev/sdb".
    std::string disk = wholeDisk.empty() ? drive : wholeDisk;
    for (const ScannedDrive& d : drives) {
        if (SameDrive(d.name, drive)) disk = d.disk;
    }
    // Sector 0 is the whole disk's: /dev/sdb1 and /dev/sdb share one journal.
    for (const ScannedDrive& d : drives) {
        if (!SameDrive(d.name, disk)) continue;
        identity.stableId = d.stableId.empty() ? d.name : d.stableId;
        identity.sizeBytes = d.sizeBytes;
    }
    return identity;
}

std::string DefaultJournalFolder() {
#ifdef _WIN32
    if (const char* local = std::getenv("LOCALAPPDATA"); local != nullptr && *local != '\0') {
        return std::string(local) + "\\carvisk";
    }
    return {};
#else
    // A relative path counts as unset, as does an empty one, and HOME is tried next.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return std::string(state) + "/carvisk";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home) + "/.local/state/carvisk";
    }
    return {};
#endif
}

// Identity "/dev/sdb" with 1024 bytes gives "sector0-_dev_sdb-1024.journal". The card's serial is
// not part of the name; it is kept inside the file.
std::string JournalPath(const std::string& folder, const CardIdentity& identity) {
    return (std::filesystem::path(folder) /
            ("sector0-" + SafeName(identity.stableId) + "-" + std::to_string(identity.sizeBytes) + ".journal"))
        .string();
}

bool LoadJournal(const std::string& path, JournalRecord& out, std::string& error) {
    std::error_code missing;
    // With the error code given, a check that fails does not throw and is reported as no journal.
    if (!std::filesystem::exists(path, missing)) {
        error = "no journal";
        return false;
    }
    std::istringstream lines(ReadWholeFile(path));
    std::string magic, line;
    std::getline(lines, magic);
    if (magic != kMagic) {
        error = "not a sector 0 journal";
        return false;
    }
    std::string checksum, sector;
    while (std::getline(lines, line)) {
        // Only the first space separates key from value, so a value may itself hold spaces. Lines
        // without a space and unknown keys are passed over, and a missing "card" line leaves the
        // serial as it was in out.
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "drive")
            out.identity.drive = value;
        else if (key == "identity")
            out.identity.stableId = value;
        else if (key == "size")
            out.identity.sizeBytes = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "card")
            out.identity.cardSerial = value;
        else if (key == "checksum")
            checksum = value;
        else if (key == "sector")
            sector = value;
    }
    // Without a "sector" line the text is empty and converts to zero bytes; the length test is
    // what refuses it.
    if (!BytesOf(sector, out.sectorZero) || out.sectorZero.size() != 512) {
        error = "the journal holds no whole sector";
        return false;
    }
    char expected[24];
    // The comparison is between texts, so this format has to stay the one Save uses: 16 lower-case
    // digits with leading zeros.
    std::snprintf(expected, sizeof expected, "%016llx", static_cast<unsigned long long>(Checksum(out.sectorZero)));
    if (checksum != expected) {
        error = "the journal's checksum does not match its sector";
        return false;
    }
    return true;
}

FileJournal::FileJournal(std::string folder, CardIdentity identity, std::function<CardIdentity()> currentIdentity)
    : folder_(std::move(folder)), identity_(std::move(identity)), currentIdentity_(std::move(currentIdentity)) {}

// Asks for the identity anew on each call. The comparison leaves out the drive's name, so only the
// stable name, the size and the serial decide.
bool FileJournal::SameCard() { return !currentIdentity_ || currentIdentity_() == identity_; }

void FileJournal::Save(const std::vector<std::uint8_t>& sectorZero) {
    const std::string path = JournalPath(folder_, identity_);
    std::error_code failure;
    // Save runs while this reading holds the card's lock, so a journal already there is not another
    // reading's at work but one an interrupted read left: the card may still hold a command sector
    // where its sector 0 was, and journaling that would lose the real one. Checked here and not
    // before the reading, where a reading that is running would look interrupted.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, failure))) {
        // recover looks in the default folder unless told: the hint names the folder this read used.
        throw CError(error_code::kJournalPending,
                     platform::SystemTextToUtf16("An interrupted read keeps this card's sector 0 in " + path +
                                                 "; run 'carvisk recover " + identity_.drive + " --journal " +
                                                 CommandWord(folder_) + "' first"));
    }
    std::filesystem::create_directories(folder_, failure);
    char checksum[24];
    std::snprintf(checksum, sizeof checksum, "%016llx", static_cast<unsigned long long>(Checksum(sectorZero)));
    // One key per line with a single space before the value, as LoadJournal splits them. The
    // "card" line is written only when the serial is known.
    const std::string text = std::string(kMagic) + "\ndrive " + identity_.drive + "\nidentity " + identity_.stableId +
                             "\nsize " + std::to_string(identity_.sizeBytes) +
                             (identity_.cardSerial.empty() ? "" : "\ncard " + identity_.cardSerial) + "\nchecksum " +
                             checksum + "\nsector " + HexOf(sectorZero) + "\n";
    std::string reason;
    if (platform::WriteFileDurably(path, text, false, &reason) != platform::Status::Ok) {
        throw CError(error_code::kJournalFile,
                     platform::SystemTextToUtf16("Cannot write the sector 0 journal " + path + " (" + reason + ")"));
    }
    // Set only after the write succeeded: when Save refuses because of an earlier journal, Discard
    // must leave that file alone, as it may be the only copy of the card's real sector 0.
    saved_ = true;
}

void FileJournal::Discard() noexcept {
    if (!saved_) return;
    std::error_code ignored;
    // The error code form does not throw on a file system error; a failed removal is ignored and
    // the file stays.
    std::filesystem::remove(JournalPath(folder_, identity_), ignored);
    saved_ = false;
}

}  // namespace carvisk::cli
