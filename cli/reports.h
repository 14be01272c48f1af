// The three renderings of card outcomes, all made from the field table (card_fields.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/card_outcome.h"
#include "cli/health_outcome.h"
#include "cli/json_value.h"
#include "common/error_codes.h"

namespace carvisk::cli {

// The text report of one successful reading, then its health verdict.
std::string TextReport(const CardOutcome& outcome);

// What the tool has to say beside the reports: JSON lists it, the text output writes it to standard
// error.
struct ToolMessage {
    std::string text;
    std::string severity;  // "error", "warning", "information"
    // Set for a card whose reading failed: the kind of its error, which chooses the line's heading.
    std::optional<ErrorKind> cardFailure;
};

struct JsonEnvelope {
    std::string version;
    std::string libraryVersion;
    std::vector<std::string> argv;
    std::vector<ToolMessage> messages;
    int exitStatus = 0;
    std::int64_t unixTime = 0;
    std::string localTime;  // "2026-12-16T13:10:39"
};

// The envelope of this command: carvisk's version, the command line and the exit status; the caller
// adds what else it knows (the library's version, messages, the time).
JsonEnvelope CommandEnvelope(int exitStatus);

// The start every JSON document of carvisk shares (`read` and `scan`): "json_format_version" and
// the "carvisk" object; the caller adds its own members after them.
JsonValue JsonEnvelopeStart(const JsonEnvelope& envelope);

// One card's object of the JSON document ("device", "read", "health", "header", ...), on one line.
std::string DeviceJsonLine(const CardOutcome& outcome);

// The JSON document for all cards: always valid, whatever the outcomes.
std::string JsonReport(const JsonEnvelope& envelope, const std::vector<CardOutcome>& outcomes,
                       JsonValue healthRecords = JsonValue::Array());

// The node_exporter textfile for all cards. `previousFile` is the text of the file being replaced
// (may be empty): a failed read keeps the last success time it held for that device.
// A card of another family's series carry its `family` label; Carvisk's own family's carry none.
std::string PrometheusReport(const std::vector<CardOutcome>& outcomes, const std::vector<HealthOutcome>& health,
                             const std::string& previousFile);

// Escaping of Prometheus label values: backslash, double quote and line feed.
std::string EscapeLabelValue(const std::string& value);

}  // namespace carvisk::cli
