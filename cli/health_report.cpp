#include "cli/health_report.h"

#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/card_outcome.h"
#include "cli/console.h"
#include "cli/json_value.h"
#include "cli/reports.h"
#include "library/health/hex_text.h"
#include "platform/platform.h"

namespace carvisk::cli {
namespace {

constexpr const char* kNoRecord = "this card keeps no health record carvisk can read";

struct Verdict {
    int bits = 0;
    std::string level = "OK";
    std::vector<std::string> reasons;
};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The life and spare checks of the verdict, on what the family reports; a value it does not report
// is not judged.
Verdict Judge(const health::HealthReading& r, const HealthThresholds& t) {
    Verdict v;
    const auto warn = [&](int bit, std::string reason) {
        v.bits |= bit;
        v.reasons.push_back(std::move(reason));
        if (v.level == "OK") v.level = "warning";
    };
    const auto fail = [&](int bit, std::string reason) {
        v.bits |= bit | kExitFailing;
        v.reasons.push_back(std::move(reason));
        v.level = "failing";
    };
    if (r.lifeRemainingPercent) {
        if (*r.lifeRemainingPercent <= t.lifeFailingPercent) {
            fail(kExitLifeLow, "life remaining " + Number(*r.lifeRemainingPercent) + " %, at or below " +
                                   Number(t.lifeFailingPercent) + " %");
        } else if (*r.lifeRemainingPercent <= t.lifeWarningPercent) {
            warn(kExitLifeLow, "life remaining " + Number(*r.lifeRemainingPercent) + " %, at or below " +
                                   Number(t.lifeWarningPercent) + " %");
        }
    }
    if (r.spareBlocks) {
        if (*r.spareBlocks <= t.spareFailingBlocks) {
            fail(kExitBlocksBad, std::to_string(*r.spareBlocks) + " spare blocks left, at or below " +
                                     std::to_string(t.spareFailingBlocks));
        } else if (*r.spareBlocks <= t.spareWarningBlocks) {
            warn(kExitBlocksBad, std::to_string(*r.spareBlocks) + " spare blocks left, at or below " +
                                     std::to_string(t.spareWarningBlocks));
        }
    }
    return v;
}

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

std::string Text(const HealthSource& source, const health::HealthResult& result, const Verdict& verdict) {
    std::string out = "Health record of " + source.name + "\n";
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
        out += source.key == "device"
                   ? "Save the raw bytes with --save-raw FILE --mask-serial and attach them to a report.\n"
                   : "The raw bytes are kept in the record file; attach it to a report.\n";
        return out;
    }
    const health::HealthReading& r = *result.reading;
    line("Family:", r.family);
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
    std::string said = "Verdict: " + verdict.level;
    for (std::size_t i = 0; i < verdict.reasons.size(); ++i) said += (i == 0 ? ": " : "; ") + verdict.reasons[i];
    out += "\n" + said + "\n";
    return out;
}

std::string Json(const HealthSource& source, const health::HealthResult& result, const Verdict& verdict, int status) {
    JsonValue root = JsonEnvelopeStart(CommandEnvelope(status));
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
    if (result.reading) {
        const health::HealthReading& r = *result.reading;
        record["family"] = JsonValue::Text(r.family);
        JsonValue common = JsonValue::Object();
        health::ForEachCommonField(
            r, [&](const char* key, const char*, const char*, const auto& value) { common[key] = Json(value); });
        record["common"] = std::move(common);
        JsonValue own = JsonValue::Object();
        for (const health::FamilyField& field : r.familyFields) {
            own[field.name] = std::visit([](const auto& v) { return Json(std::optional(v)); }, field.value);
        }
        record["family_fields"] = std::move(own);
        JsonValue health = JsonValue::Object();
        health["verdict"] = JsonValue::Text(verdict.level);
        JsonValue reasons = JsonValue::Array();
        for (const std::string& reason : verdict.reasons) reasons.Push(JsonValue::Text(reason));
        health["reasons"] = std::move(reasons);
        record["health"] = std::move(health);
    }
    root["health_record"] = std::move(record);
    return root.Dump() + "\n";
}

}  // namespace

int ReportHealthRecord(const HealthSource& source, const health::HealthResult& result, bool json,
                       const HealthThresholds& thresholds) {
    Verdict verdict;
    int status = 0;
    if (result.status == health::HealthStatus::Understood) {
        verdict = Judge(*result.reading, thresholds);
        status = verdict.bits;
    } else {
        status = kExitReadFailed;  // never a success: nothing in the record decodes plausibly
    }
    const std::string text = json ? Json(source, result, verdict, status) : Text(source, result, verdict);
    if (!WriteOutput(text)) {
        WriteErrorLine(L"carvisk: standard output could not be written");
        status |= kExitOutputFile;
    }
    return status;
}

}  // namespace carvisk::cli
