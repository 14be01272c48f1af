/*
 * Turns a decoded health record into text or JSON and into exit status bits. ReportHealthRecord
 * takes one record the whole way: it judges it, works out the bits, renders it and writes it to
 * standard output. HealthRecordText and HealthRecordJson render the same result and verdict, and
 * both walk the shared fields through ForEachCommonField, so a field added there appears in both
 * forms. HealthRecordsJson reuses the JSON form for several cards, whose verdicts are already in
 * their outcomes.
 */
#include "cli/health_report.h"

#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/card_outcome.h"
#include "cli/console.h"
#include "cli/health_outcome.h"
#include "cli/json_value.h"
#include "cli/reports.h"
#include "library/health/hex_text.h"
#include "platform/platform.h"

namespace carvisk::cli {
namespace {

constexpr const char* kNoRecord = "this card keeps no health record carvisk can read";

// Two decimals, so 3.14159 becomes "3.14"; snprintf cuts a longer text at 31 characters instead of
// running over the buffer.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// An absent value becomes "not reported", which keeps it apart from a real zero. The unit is
// appended to numbers only; a string value is returned as it is.
template <typename T>
std::string Shown(const std::optional<T>& value, const std::string& unit = "") {
    if (!value) return "not reported";
    if constexpr (std::is_same_v<T, std::string>) {
        return *value;
    } else if constexpr (std::is_same_v<T, double>) {
        return Number(*value) + unit;
    } else {
        return std::to_string(*value) + unit;
    }
}

// The JSON twin of Shown: the branch is chosen at compile time from the field's type, and an
// absent value becomes null, so the key stays in the object.
template <typename T>
JsonValue Json(const std::optional<T>& value) {
    if (!value) return JsonValue();  // null: not reported
    if constexpr (std::is_same_v<T, std::string>) {
        return JsonValue::Text(*value);
    } else if constexpr (std::is_same_v<T, double>) {
        return JsonValue::Real(*value);
    } else {
        return JsonValue::Unsigned(*value);
    }
}

}  // namespace

// Anything but Understood returns early with the reason and the outcome of each block, so no
// reading is printed for it. An Understood result must carry a reading, because it is dereferenced
// without a further test.
std::string HealthRecordText(const HealthSource& source, const health::HealthResult& result,
                             const HealthVerdict& verdict) {
    std::string out = "Health record of " + source.name + "\n";
    // Values start in column 27: "Family:" has 7 characters and gets 19 spaces. A key of 26
    // characters or more gets a single space; without that test the unsigned subtraction would
    // wrap to a huge count.
    const auto line = [&](const std::string& key, const std::string& value) {
        out += key + std::string(key.size() < 26 ? 26 - key.size() : 1, ' ') + value + "\n";
    };
    if (result.status != health::HealthStatus::Understood) {
        line("Status:", result.status == health::HealthStatus::NoRecord ? kNoRecord : "not understood");
        if (!result.reason.empty()) line("Why:", result.reason);
        for (const health::BlockOutcome& block : result.blocks) {
            line("Block " + health::FormatArgument(block.arg) + ":",
                 (block.family.empty() ? std::string("no family") : block.family) +
                     (block.problem.empty() ? "" : ": " + block.problem));
        }
        // A record read from a device may not have been saved yet, so the hint names the options
        // for it; a replayed one already exists as a file.
        out += source.key == "device"
                   ? "Save the raw bytes with --save-raw FILE --mask-serial and attach them to a report.\n"
                   : "The raw bytes are kept in the record file; attach it to a report.\n";
        return out;
    }
    const health::HealthReading& r = *result.reading;
    line("Family:", r.family);
    // The generic lambda receives each field in its own optional type, which picks the matching
    // branch of Shown. An empty unit gets no leading space, so a bare number has no trailing
    // blank.
    health::ForEachCommonField(r, [&](const char*, const char* label, const char* unit, const auto& value) {
        line(std::string(label) + ":", Shown(value, *unit == '\0' ? std::string() : std::string(" ") + unit));
    });
    for (const health::FamilyField& field : r.familyFields) {
        const std::string value = std::visit(
            [](const auto& v) -> std::string {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                    return v;
                } else if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>) {
                    return Number(v);
                } else {
                    return std::to_string(v);
                }
            },
            field.value);
        line(r.family + " " + field.name + ":", value + (field.unit.empty() ? "" : " " + field.unit));
    }
    // Reasons follow the level after a colon and are parted by semicolons, as in "Verdict: LEVEL:
    // first; second"; with no reasons the line ends at the level.
    std::string said = std::string("Verdict: ") + HealthLevelName(verdict.level);
    for (std::size_t i = 0; i < verdict.reasons.size(); ++i) said += (i == 0 ? ": " : "; ") + verdict.reasons[i];
    out += "\n" + said + "\n";
    return out;
}

JsonValue HealthRecordJson(const HealthSource& source, const health::HealthResult& result,
                           const HealthVerdict& verdict) {
    JsonValue record = JsonValue::Object();
    record[source.key] = JsonValue::Text(source.name);
    record["status"] = JsonValue::Text(result.status == health::HealthStatus::Understood ? "understood"
                                       : result.status == health::HealthStatus::NoRecord ? "no record"
                                                                                         : "not understood");
    if (!result.reason.empty()) record["reason"] = JsonValue::Text(result.reason);
    JsonValue blocks = JsonValue::Array();
    for (const health::BlockOutcome& block : result.blocks) {
        JsonValue b = JsonValue::Object();
        b["arg"] = JsonValue::Text(health::FormatArgument(block.arg));
        if (!block.family.empty()) b["family"] = JsonValue::Text(block.family);
        if (!block.problem.empty()) b["problem"] = JsonValue::Text(block.problem);
        blocks.Push(std::move(b));
    }
    record["blocks"] = std::move(blocks);
    // The family, common, family_fields and health keys exist only when there is a reading. A
    // consumer has to look at the status first and must not expect these keys for the other two.
    if (result.reading) {
        const health::HealthReading& r = *result.reading;
        record["family"] = JsonValue::Text(r.family);
        JsonValue common = JsonValue::Object();
        health::ForEachCommonField(
            r, [&](const char* key, const char*, const char*, const auto& value) { common[key] = Json(value); });
        record["common"] = std::move(common);
        JsonValue own = JsonValue::Object();
        for (const health::FamilyField& field : r.familyFields) {
            // Each alternative is wrapped in an optional so that Json can convert it; a family
            // field always has a value, so no null comes from here.
            own[field.name] = std::visit([](const auto& v) { return Json(std::optional(v)); }, field.value);
        }
        record["family_fields"] = std::move(own);
        JsonValue health = JsonValue::Object();
        health["verdict"] = JsonValue::Text(HealthLevelName(verdict.level));
        JsonValue reasons = JsonValue::Array();
        for (const std::string& reason : verdict.reasons) reasons.Push(JsonValue::Text(reason));
        health["reasons"] = std::move(reasons);
        record["health"] = std::move(health);
    }
    return record;
}

// Cards that were not reached are left out, so the list can be shorter than the outcomes and its
// positions don't match theirs.
JsonValue HealthRecordsJson(const std::vector<HealthOutcome>& outcomes) {
    JsonValue records = JsonValue::Array();
    for (const HealthOutcome& outcome : outcomes) {
        if (outcome.reached)
            records.Push(HealthRecordJson({"device", outcome.device}, outcome.result, outcome.verdict));
    }
    return records;
}

int ReportHealthRecord(const HealthSource& source, const health::HealthResult& result, bool json,
                       const HealthThresholds& thresholds) {
    // An outcome is filled in just so that ExitBits applies the same rules here as for cards read
    // directly.
    HealthOutcome outcome;
    outcome.reached = true;
    outcome.result = result;
    // Without a reading there is nothing to judge, and the verdict keeps its default value.
    if (result.status == health::HealthStatus::Understood && result.reading) {
        outcome.verdict = JudgeHealthRecord(*result.reading, thresholds);
    }
    // The bits are needed before rendering because the JSON envelope carries them. A failed write
    // adds its bit afterwards, so that one shows only in the returned status.
    int status = ExitBits(outcome);
    std::string text;
    if (json) {
        JsonValue root = JsonEnvelopeStart(CommandEnvelope(status));
        root["health_record"] = HealthRecordJson(source, result, outcome.verdict);
        text = root.Dump() + "\n";
    } else {
        text = HealthRecordText(source, result, outcome.verdict);
    }
    if (!WriteOutput(text)) {
        WriteErrorLine(L"carvisk: standard output could not be written");
        status |= kExitOutputFile;
    }
    return status;
}

}  // namespace carvisk::cli
