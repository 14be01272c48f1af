// The file-backed sector 0 journal of `carvisk read` and its reading by `carvisk recover`.
//
// A journal file holds one card's sector 0 with the card's identity and a checksum. It is written
// and synced before the first command sector goes to the card and removed once sector 0 is as it was,
// so a file that remains means an acquisition died in between.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/drive_scan.h"
#include "library/sector_zero_journal.h"
#include "platform/platform.h"

namespace carvisk::cli {

// What identifies the card behind a drive: the stable name of its whole disk and the medium's size
// name the reader and the size class; the CID serial, where the system shows it, names the card.
struct CardIdentity {
    std::string drive;
    std::string stableId;  // the disk's /dev/disk/by-id name; the disk itself where there is none
    std::uint64_t sizeBytes = 0;
    std::string cardSerial;  // "0x" and 8 hex digits; empty where unknown
    bool operator==(const CardIdentity& other) const {
        return stableId == other.stableId && sizeBytes == other.sizeBytes && cardSerial == other.cardSerial;
    }
};

CardIdentity IdentityOf(platform::Backend& backend, const std::string& drive);
// The same from a scan already made (one scan for many cards); `wholeDisk` is the whole disk the backend
// says the drive lies on, for a drive the scan does not list (a partition on Linux).
CardIdentity IdentityOf(const std::vector<ScannedDrive>& drives, const std::string& drive, const std::string& wholeDisk,
                        platform::VolumeService& volumes);
// The user's state folder for journals: $XDG_STATE_HOME/carvisk, ~/.local/state/carvisk, or
// %LOCALAPPDATA%\carvisk; empty when none is known.
std::string DefaultJournalFolder();
std::string JournalPath(const std::string& folder, const CardIdentity& identity);

struct JournalRecord {
    CardIdentity identity;
    std::vector<std::uint8_t> sectorZero;
};
// False with the reason when the file is missing, damaged or its checksum does not match.
bool LoadJournal(const std::string& path, JournalRecord& out, std::string& error);

class FileJournal final : public SectorZeroJournal {
public:
    // `currentIdentity` tells the identity of the card in the drive now (empty: taken as unchanged).
    FileJournal(std::string folder, CardIdentity identity, std::function<CardIdentity()> currentIdentity = {});
    void Save(const std::vector<std::uint8_t>& sectorZero) override;  // raises CError(error_code::kJournalFile)
    void Discard() noexcept override;
    bool SameCard() override;

private:
    std::string folder_;
    CardIdentity identity_;
    std::function<CardIdentity()> currentIdentity_;
    bool saved_ = false;
};

}  // namespace carvisk::cli
