// The one description of what `carvisk read` shows about a card: a table of fields over the reading
// value. Each field carries its JSON place and key, its text section and label, its unit and, where
// it is a number worth watching, its metric. The text report, the JSON and the Prometheus file are
// all rendered from this table, so no value is printed in one form and forgotten in another.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "cli/card_outcome.h"
#include "cli/metric_names.h"

namespace carvisk::cli {

// Missing (monostate): left out of JSON and metrics; the text shows `text` or "not reported".
using FieldValue = std::variant<std::monostate, std::int64_t, std::uint64_t, double, std::string>;

struct CardField {
    std::string jsonObject;   // "header", "derived", "registers.cid", ...; empty: not in JSON
    std::string key;          // JSON key
    std::string textSection;  // heading of the text report; empty: not in the text
    std::string label;        // text label
    std::string unit;         // unit of `value`: "", "%", "blocks", "erases", "bytes", "ratio", ...
    FieldValue value;
    std::string text;    // the text report's form when it is not the plain value
    std::string metric;  // Prometheus name after "carvisk_"; empty: no metric
    MetricType metricType = MetricType::None;
    std::string help;
    double metricScale = 1.0;                   // value x scale is the metric in base units (percent -> ratio)
    const SmartHistogram* histogram = nullptr;  // a histogram field: bins instead of a value
};

// The fields of a successful reading, in text report order.
std::vector<CardField> CardFields(const CardOutcome& outcome);

// Plain text of a value (integers in decimal, text as is).
std::string ValueText(const FieldValue& value);

}  // namespace carvisk::cli
