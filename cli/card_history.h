// A card's history: each successful reading appended as one JSON line to a file named by the card's
// identity (CID product and serial). What the lines say is read by common/wear_history.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/card_outcome.h"
#include "cli/health_outcome.h"
#include "common/wear_history.h"

namespace carvisk::cli {

// "SDHE32G-2882400001.jsonl".
std::string HistoryFileName(const CardOutcome& outcome);
// Appends the reading, making the folder when missing; false with the file and the system's reason
// when it cannot be written.
bool AppendHistory(const std::string& folder, const CardOutcome& outcome, std::int64_t unixTime, std::string& error);

// A card of another family: its CID's product name and serial number ("SD16G-305419896.jsonl"), and
// its decoded record (the "health_record" object of `read --json`) on each line.
std::string HistoryFileName(const HealthOutcome& outcome);
bool AppendHealthHistory(const std::string& folder, const HealthOutcome& outcome, std::int64_t unixTime,
                         std::string& error);

}  // namespace carvisk::cli
