// `carvisk read --replay FILE`: the health record another card family keeps, decoded from a raw
// record saved before (docs/HEALTH_RECORDS.md) or from a bare 512-byte block with its argument and
// the card's CID, without the card. Prints the common reading with "not reported" for what the card
// does not report, and never a success for a block nothing decodes plausibly.
#pragma once

#include <string>

#include "common/health_verdict.h"

namespace carvisk::cli {

struct ReplayRequest {
    std::string file;
    std::string genCmdArg;  // with a bare block: the argument it was read with ("0x110005F9")
    std::string cidHex;     // with a bare block: the card's CID, 32 hex digits
    bool json = false;
    HealthThresholds thresholds;
};

// Prints the decoded record (text or JSON) and returns the exit status bits: 1 for a file that cannot
// be used, 4 for a record that holds nothing understood, 8/16/128 as the verdict's life and spare
// checks say.
int RunReplay(const ReplayRequest& request);

}  // namespace carvisk::cli
