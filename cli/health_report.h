// The decoded health record of another card family as the CLI prints it, from a card in a built-in
// slot or from a saved record: the common reading with "not reported" for what the card does not
// report, its family's own fields and the verdict's life and spare checks; or, for a record nothing
// decodes plausibly, why, block by block, and never a value.
#pragma once

#include <string>
#include <vector>

#include "cli/health_outcome.h"
#include "cli/json_value.h"
#include "common/health_verdict.h"
#include "library/health/health_decoder.h"

namespace carvisk::cli {

// Where the record came from: the JSON key ("file" or "device") and its name.
struct HealthSource {
    std::string key;
    std::string name;
};

// The record as the text report shows it, and as the JSON's "health_record" object.
std::string HealthRecordText(const HealthSource& source, const health::HealthResult& result,
                             const HealthVerdict& verdict);
JsonValue HealthRecordJson(const HealthSource& source, const health::HealthResult& result,
                           const HealthVerdict& verdict);

// The "health_records" list of a reading of several cards: the record of each card the road read (a
// card it could not use is a message instead).
JsonValue HealthRecordsJson(const std::vector<HealthOutcome>& outcomes);

// Judges and prints the record (text or JSON) and returns the exit status bits: 4 for a record that holds nothing
// understood, 8/16/128 as the verdict's life and spare checks say, 64 when standard output fails.
int ReportHealthRecord(const HealthSource& source, const health::HealthResult& result, bool json,
                       const HealthThresholds& thresholds);

}  // namespace carvisk::cli
