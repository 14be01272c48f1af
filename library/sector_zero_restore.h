// Puts a card's saved sector 0 back, but only over this reading's own command sector. Used by a
// failed acquisition and by `carvisk recover`, under the volume's claim: a card swapped in the reader
// meanwhile, or one whose sector 0 was written since, is never written.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "library/transport/special_mode2_cmd.h"

namespace carvisk {

enum class SectorZeroRestore { WasIntact, Restored };

// Reads LBA 0 first. It may hold the saved sector itself, a command sector of the command's key (a card
// without the firmware stores them), or an answer header (a card still in its mode); only then, and
// when `sameCard` (may be empty) says the card still answers as recorded, the leave sectors go out
// and, where LBA 0 then holds our command sector, the saved sector is written and read back.
// Anything else writes nothing and raises 0xA001 (error_code::kCardChanged); a failed transfer
// raises its own error. `saved` must be a whole sector.
// True when LBA 0 holds `saved`, a command sector of the command's key or an answer header: what the
// card we wrote to can show, and another card almost never does.
bool SectorZeroIsOurs(CSpecialMode2Cmd& command, const std::vector<std::uint8_t>& saved);

SectorZeroRestore RestoreOwnSectorZero(CSpecialMode2Cmd& command, const std::vector<std::uint8_t>& saved,
                                       const std::function<bool()>& sameCard);

}  // namespace carvisk
