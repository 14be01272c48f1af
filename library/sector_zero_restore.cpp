#include "library/sector_zero_restore.h"

#include <algorithm>

#include "common/error.h"
#include "common/error_codes.h"
#include "library/smart/header_record.h"

namespace carvisk {
namespace {

// One failed transfer must not leave the card with a command sector where its sector 0 was.
constexpr int kAttempts = 3;

template <typename Transfer>
void Retried(Transfer transfer) {
    for (int attempt = 1;; ++attempt) {
        try {
            transfer();
            return;
        } catch (...) {
            if (attempt == kAttempts) throw;
        }
    }
}

bool IsOwnCommandSector(const std::vector<std::uint8_t>& sector, const std::wstring& entryKey) {
    const CSpecialMode2Cmd::Sector own[] = {CSpecialMode2Cmd::BuildEnterSector(entryKey, 2),
                                            CSpecialMode2Cmd::BuildEnterSector(entryKey, 3),
                                            CSpecialMode2Cmd::BuildExitSector(entryKey)};
    return std::any_of(std::begin(own), std::end(own), [&](const CSpecialMode2Cmd::Sector& s) {
        return std::equal(s.begin(), s.end(), sector.begin());
    });
}

std::vector<std::uint8_t> ReadSectorZero(CSpecialMode2Cmd& command) {
    std::vector<std::uint8_t> sector(CSpecialMode2Cmd::kSectorSize);
    Retried([&] { command.ReadSectors(0, sector.data(), CSpecialMode2Cmd::kSectorSize); });
    return sector;
}

[[noreturn]] void CardChanged() { throw CError(error_code::kCardChanged, error_text::kCardChanged); }

}  // namespace

bool SectorZeroIsOurs(CSpecialMode2Cmd& command, const std::vector<std::uint8_t>& saved) {
    const std::vector<std::uint8_t> now = ReadSectorZero(command);
    return now == saved || IsOwnCommandSector(now, command.EntryKey()) || HasHeaderSignature(now.data());
}

SectorZeroRestore RestoreOwnSectorZero(CSpecialMode2Cmd& command, const std::vector<std::uint8_t>& saved,
                                       const std::function<bool()>& sameCard) {
    const std::wstring& entryKey = command.EntryKey();
    if (saved.size() != CSpecialMode2Cmd::kSectorSize) {
        throw CError(error_code::kNoSectorZeroCopy, error_text::kNoSectorZeroCopy);
    }
    // Compare, then write: what LBA 0 holds now says whether the card is still the one we wrote to.
    if (!SectorZeroIsOurs(command, saved) || (sameCard && !sameCard())) CardChanged();
    // A command sector whose write failed may have left the firmware in its special mode: leave it
    // (on a card without the firmware these sectors land on LBA 0, which is put back next).
    try {
        command.LeaveSpecialMode();
    } catch (...) {
    }
    std::vector<std::uint8_t> after = ReadSectorZero(command);
    if (after == saved) return SectorZeroRestore::WasIntact;
    if (!IsOwnCommandSector(after, entryKey)) CardChanged();
    Retried([&] { command.WriteSectors(0, saved.data(), CSpecialMode2Cmd::kSectorSize); });
    after = ReadSectorZero(command);
    if (after != saved) throw CError(error_code::kUsbTransaction, error_text::kUsbTransactionWrite);
    return SectorZeroRestore::Restored;
}

}  // namespace carvisk
