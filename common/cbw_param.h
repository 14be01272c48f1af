// The command block record of one ordinary reader command: command bytes, data phase length and
// direction, with its 16-bit field at CDB bytes 7..8. A sending operation resets it, fills it, turns
// it into a SCSI request (MakeScsiRequest) and drops it.
#pragma once

#include "common/command_record.h"

namespace carvisk {

class CCbwParam : public CommandRecord<7> {};

}  // namespace carvisk
