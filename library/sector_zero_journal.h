// A place outside the card for the card's sector 0 while an acquisition may have a command sector
// where the partition table was. If the process dies (kill, power loss, a pulled cable) between the
// first command sector and the restore, the saved copy is what puts the card right again.
#pragma once

#include <cstdint>
#include <vector>

namespace carvisk {

class SectorZeroJournal {
public:
    virtual ~SectorZeroJournal() = default;
    // Called with the card's sector 0 before the first command sector goes out. It must be on
    // stable storage when this returns; raising (a CError) ends the acquisition before any write.
    virtual void Save(const std::vector<std::uint8_t>& sectorZero) = 0;
    // Called once sector 0 is known to be as it was: the acquisition ended normally or restored it.
    // Not called when the restore failed, so the saved copy stays for a later recovery.
    virtual void Discard() noexcept = 0;
    // Whether the card now in the drive still answers with the identity recorded at Save (asked before
    // sector 0 is written back: a card swapped in the reader must keep its own).
    virtual bool SameCard() { return true; }
};

}  // namespace carvisk
