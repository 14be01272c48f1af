/*
 * Writes card outcomes in the Prometheus text format. Cards are visited one after another, but the
 * format wants all samples of a metric together, so Families collects them by metric and Text
 * writes them at the end. A card whose read failed takes its serial, family and last success time
 * from the text of an earlier report, which FindPrevious searches. The label order and escaping
 * used here are thus also an input format: a change to them must be matched in FindPrevious.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "cli/card_fields.h"
#include "cli/health_outcome.h"
#include "cli/json_value.h"
#include "cli/metric_names.h"
#include "cli/reports.h"
#include "cli/terminal_text.h"
#include "platform/utf8.h"

namespace carvisk::cli {
namespace {

// One metric with its samples. A sample holds labels and value without the metric's name, which
// Text puts in front.
struct Family {
    MetricType type = MetricType::Gauge;
    std::string help;
    std::vector<std::string> samples;  // "{labels} value"
};

// Families in the order they were first met, so the file reads the same way every time.
class Families {
public:
    // Appends a sample, creating the family on first use. Type and help are taken from that first
    // call; later calls for the same name do not change them.
    void Add(const std::string& name, MetricType type, const std::string& help, const std::string& labels,
             double value) {
        // Tested before the family is created, so a metric with no finite value leaves no header
        // behind.
        if (!std::isfinite(value)) return;
        auto found = index_.find(name);
        if (found == index_.end()) {
            // The size before push_back is the position the new family is about to get. Positions
            // stay right as the vector grows, where pointers would not.
            found = index_.emplace(name, families_.size()).first;
            families_.push_back({name, Family{type, help, {}}});
        }
        std::string sample = labels;
        sample += ' ';
        sample += Number(value);
        families_[found->second].second.samples.push_back(std::move(sample));
    }

    // Writes the two header lines of each family, then its samples. With empty labels and the
    // value 3, a sample of "cards" reads "carvisk_cards 3".
    std::string Text() const {
        std::string out;
        for (const auto& [name, family] : families_) {
            // Appended piece by piece: the mingw -O3 build takes "literal" + string for an overlapping copy.
            out += "# HELP carvisk_";
            out += name;
            out += ' ';
            out += EscapeHelp(family.help);
            out += "\n# TYPE carvisk_";
            out += name;
            // Any type other than Counter is written as a gauge.
            out += family.type == MetricType::Counter ? " counter\n" : " gauge\n";
            for (const std::string& sample : family.samples) {
                out += "carvisk_";
                out += name;
                out += sample;
                out += '\n';
            }
        }
        return out;
    }

private:
    // Whole numbers below 1e15 are written out in full, because the shortest form to_chars picks
    // would turn a time such as 1700000000 into 1.7e+09. Other values get the shortest digits that
    // read back the same, such as 0.97.
    static std::string Number(double value) {
        if (value == std::floor(value) && std::fabs(value) < 1e15) {
            char text[32];
            std::snprintf(text, sizeof text, "%.0f", value);
            return text;
        }
        char text[40];
        const auto result = std::to_chars(text, text + sizeof text, value);
        return std::string(text, result.ptr);
    }
    // Help text is not quoted in this format, so a quotation mark needs no escape, unlike in a
    // label value.
    static std::string EscapeHelp(const std::string& help) {
        std::string out;
        for (const char c : help) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else
                out += c;
        }
        return out;
    }

    // Finds a family's position in families_ by name. The map is sorted, so the order of the
    // output comes from the vector instead.
    std::map<std::string, std::size_t> index_;
    std::vector<std::pair<std::string, Family>> families_;
};

// Gives name="value" with the value escaped. Labels are built here for writing and also for the
// search prefix in FindPrevious, so the two agree on special characters.
std::string Label(const std::string& name, const std::string& value) {
    std::string label = name;
    label += "=\"";
    label += EscapeLabelValue(value);
    label += '"';
    return label;
}

std::string Serial(const CardOutcome& outcome) { return std::to_string(outcome.reading.cid.serialNumber); }

// Extends the device and serial labels with the descriptive ones for card_info. Keeping these off
// the other metrics means that a new firmware version does not start new series for all of them.
// An empty value still gets its label.
std::string InfoLabels(const CardOutcome& o, const std::string& base) {
    const SmartReading& r = o.reading;
    std::string flashId = r.flashIdText;
    while (!flashId.empty() && flashId.back() == ' ') flashId.pop_back();
    std::string labels = base;
    const std::pair<const char*, std::string> more[] = {
        {"hw_version", platform::utf8::FromUtf16Replacing(r.header.HW_Version)},
        {"fw_version", platform::utf8::FromUtf16Replacing(r.header.FW_Version)},
        {"mp_version", o.mpVersion},
        {"flash_type", platform::utf8::FromUtf16Replacing(r.flashTypeName)},
        {"flash_id", flashId},
        {"manufacturer", r.manufacturerName},
        {"product", platform::utf8::FromUtf16Replacing(r.cid.customizedId)},
        {"manufacturing_date", platform::utf8::FromUtf16Replacing(r.cid.manufacturingDate)},
    };
    for (const auto& [name, value] : more) {
        labels += ',';
        labels += Label(name, value);
    }
    return labels;
}

constexpr const char* kReadSuccessHelp = "1 when the last read of the card's SMART or health record succeeded.";
constexpr const char* kDurationHelp = "Time the last read took.";
constexpr const char* kLastSuccessHelp = "Unix time of the last successful read of the card.";
constexpr const char* kExitStatusHelp = "Exit status bits of the last read of the card.";
constexpr const char* kCardInfoHelp = "Identity of the card; the value is always 1.";
constexpr const char* kHealthStatusHelp = "Health verdict: 0 OK, 1 warning, 2 failing.";
constexpr const char* kImplausibleHelp = "1 when the card's values cannot be true (the verdict is then failing).";

// Label lists stay without braces as long as something may still be appended to them; this closes
// them for a sample.
std::string Braced(const std::string& labels) {
    std::string braced = "{";
    braced += labels;
    braced += '}';
    return braced;
}

// What an earlier file said of this device's card: the sample of `metric` for it, with its serial
// (and family, for a card of another family).
struct PreviousSample {
    std::string serial;
    std::string family;
    double value = -1.0;
};

// Looks for the first usable sample of `metric` whose first label is this device, followed by a
// comma. From carvisk_read_success{device="sda",serial="7"} 1 it returns serial "7", an empty
// family and the value 1. With no match the strings are empty and the value is -1, which callers
// take as "none".
PreviousSample FindPrevious(const std::string& previousFile, const std::string& metric, const std::string& device) {
    std::string prefix = "carvisk_" + metric + "{";
    prefix += Label("device", device);
    prefix += ',';
    std::istringstream lines(previousFile);
    std::string line;
    while (std::getline(lines, line)) {
        // Searching backwards from position 0 can match at the start of the line alone, so this is
        // a plain "starts with" test.
        if (line.rfind(prefix, 0) != 0) continue;
        // name="value" pairs up to the closing brace, with \\ and \" as EscapeLabelValue writes them.
        std::map<std::string, std::string> labels;
        std::size_t at = prefix.size();
        while (at < line.size() && line[at] != '}') {
            const std::size_t equals = line.find("=\"", at);
            if (equals == std::string::npos) break;
            const std::string name = line.substr(at, equals - at);
            std::string value;
            for (at = equals + 2; at < line.size() && line[at] != '"'; ++at) {
                // Skips the backslash and takes the next character literally, so an escaped quote
                // does not end the value.
                if (line[at] == '\\' && at + 1 < line.size()) ++at;
                value += line[at];
            }
            labels[name] = value;
            if (at < line.size()) ++at;  // the closing quote
            if (at < line.size() && line[at] == ',') ++at;
        }
        // The value follows the last space; label values may contain spaces themselves. A line
        // whose last space lies inside the labels has no value and is skipped, as is one without
        // its closing brace.
        const std::size_t space = line.rfind(' ');
        if (at >= line.size() || line[at] != '}' || space == std::string::npos || space < at) continue;
        PreviousSample previous{labels["serial"], labels["family"], -1.0};
        try {
            previous.value = std::stod(line.substr(space + 1));
        } catch (const std::exception&) {
            // Text that is no number makes stod throw; the search then goes on with the next line.
            continue;
        }
        return previous;
    }
    return {};
}

// What every card writes, read or not: whether its last read succeeded, how long it took, when the
// last success was (a failed read keeps the earlier file's), and its exit bits.
void AddReadSeries(Families& families, const std::string& braced, const std::string& device, bool success,
                   double durationSeconds, std::int64_t finishedUnixSeconds, int exitBits,
                   const std::string& previousFile) {
    families.Add("read_success", MetricType::Gauge, kReadSuccessHelp, braced, success ? 1.0 : 0.0);
    families.Add("read_duration_seconds", MetricType::Gauge, kDurationHelp, braced, durationSeconds);
    // A failed read copies the earlier time into the new report, so it survives a row of failures
    // as long as each run is given the report before it.
    const double lastSuccess = success ? static_cast<double>(finishedUnixSeconds)
                                       : FindPrevious(previousFile, "last_success_timestamp_seconds", device).value;
    // -1 means that no earlier success is known. The series is then left out, since a made-up time
    // would look like a real read.
    if (lastSuccess >= 0.0) {
        families.Add("last_success_timestamp_seconds", MetricType::Gauge, kLastSuccessHelp, braced, lastSuccess);
    }
    families.Add("exit_status", MetricType::Gauge, kExitStatusHelp, braced, exitBits);
}

// The verdict of a card that was read. Every reason is written, 0 or 1, so that a reason that clears
// ends its series' alert at once.
void AddVerdictSeries(Families& families, const std::string& labels, const HealthVerdict& verdict) {
    const std::string braced = Braced(labels);
    // The level goes out as its enum number, so the order of the levels is part of what alert
    // rules see.
    families.Add("health_status", MetricType::Gauge, kHealthStatusHelp, braced, static_cast<double>(verdict.level));
    families.Add("reading_implausible", MetricType::Gauge, kImplausibleHelp, braced, verdict.implausible ? 1.0 : 0.0);
    const std::pair<const char*, bool> reasons[] = {{"life_low", verdict.lifeLow},
                                                    {"blocks_bad", verdict.blocksBad},
                                                    {"blocks_worn", verdict.blocksWorn},
                                                    {"implausible", verdict.implausible}};
    // Each pass adds its own label, so one card gets four samples, such as
    // {device="sda",serial="7",reason="life_low"} 0.
    for (const auto& [reason, holds] : reasons) {
        families.Add("health_reason", MetricType::Gauge,
                     "1 for each reason of the verdict: life_low, blocks_bad, blocks_worn, implausible (exit bits "
                     "8, 16, 32, 4).",
                     Braced(labels + "," + Label("reason", reason)), holds ? 1.0 : 0.0);
    }
}

// The two overloads let one lambda in AddHealthRecord handle both kinds of value. They dereference
// without a test, so the caller must have checked that a value is there.
double AsNumber(const std::optional<double>& value) { return *value; }
double AsNumber(const std::optional<std::uint64_t>& value) { return static_cast<double>(*value); }

// A card of another family: the same metrics as Carvisk's own wherever a value means the same, each
// with the family's name as a label, and only what the family reports.
void AddHealthRecord(Families& families, const HealthOutcome& h, const std::string& previousFile) {
    const std::string device = MetricDeviceName(h.device);
    const bool understood = Understood(h);
    // Looks up read_success because it is written for failed cards too, so serial and family can
    // be carried on through several failures. last_success_timestamp_seconds may be absent.
    const PreviousSample previous = understood ? PreviousSample{} : FindPrevious(previousFile, "read_success", device);
    const std::optional<std::uint32_t> serial = SerialOf(h);
    std::string labels = Label("device", device);
    labels += ',';
    // A serial from this run wins over the earlier one. If neither exists the label is written
    // empty, which keeps the set of labels the same.
    labels += Label("serial", serial ? std::to_string(*serial) : previous.serial);
    labels += ',';
    labels += Label("family", understood ? h.result.reading->family : previous.family);
    const std::string braced = Braced(labels);
    AddReadSeries(families, braced, device, understood, h.durationSeconds, h.finishedUnixSeconds, ExitBits(h),
                  previousFile);
    // `reading` is dereferenced below, so a record that was not understood must stop here, with
    // just its read series written.
    if (!understood) return;
    const health::HealthReading& r = *h.result.reading;
    std::string info = labels;
    // Both labels are written even when the record lacks the value, so that card_info has the same
    // labels for all cards handled here.
    for (const auto& [name, value] : {std::pair{"fw_version", r.firmware}, std::pair{"product", r.product}}) {
        info += ',';
        info += Label(name, value.value_or(""));
    }
    families.Add("card_info", MetricType::Gauge, kCardInfoHelp, Braced(info), 1.0);
    AddVerdictSeries(families, labels, h.verdict);
    // Leaves out a value the record does not report instead of writing 0. The scale turns percent
    // into a ratio: 97 x 0.01 gives 0.97.
    const auto add = [&](const MetricName& metric, const auto& value) {
        if (value) families.Add(metric.name, metric.type, metric.help, braced, AsNumber(value) * metric.scale);
    };
    add(metric::kLifeUsed, r.lifeUsedPercent);
    add(metric::kLifeRemaining, r.lifeRemainingPercent);
    add(metric::kSpareBlocks, r.spareBlocks);
    add(metric::kInitialBadBlocks, r.initialBadBlocks);
    add(metric::kLaterBadBlocks, r.laterBadBlocks);
    add(metric::kMinBlockErases, r.eraseCountMin);
    add(metric::kAverageBlockErases, r.eraseCountAverage);
    add(metric::kMaxBlockErases, r.eraseCountMax);
    add(metric::kErasesTotal, r.eraseCountTotal);
    add(metric::kPowerCycles, r.powerCycles);
    add(metric::kAbnormalShutdowns, r.abnormalPowerLosses);
}

}  // namespace

// Escapes backslashes and quotes after the control characters are dealt with: a"b becomes a\"b.
// FindPrevious reverses this step when it reads a report back.
std::string EscapeLabelValue(const std::string& value) {
    std::string out;
    // A control character in a label (a card's text) could end the line and forge a sample.
    for (const char c : WithoutControls(value)) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

// `previousFile` is the text of the earlier report, not its path; an empty string means there is
// none. Both kinds of outcome go into the same Families, so a metric they share is written once,
// with the samples of all its cards below one header.
std::string PrometheusReport(const std::vector<CardOutcome>& outcomes, const std::vector<HealthOutcome>& health,
                             const std::string& previousFile) {
    Families families;
    // Always written, so that a run that found no card says so rather than leaving an empty file.
    families.Add("cards", MetricType::Gauge, "Cards this run read, successfully or not (0: no reader held a card).",
                 std::string(), static_cast<double>(outcomes.size() + health.size()));
    for (const CardOutcome& o : outcomes) {
        const std::string device = MetricDeviceName(o.drive);
        // A failed reading keeps the serial of the card's last good one, so that its series go on as
        // one and its alerts name the card (a card never read has none).
        const PreviousSample previous =
            o.success ? PreviousSample{} : FindPrevious(previousFile, "read_success", device);
        // The device must come first and be followed by another label, as FindPrevious matches on
        // exactly that beginning.
        std::string labels = Label("device", device);
        labels += ',';
        labels += Label("serial", o.success ? Serial(o) : previous.serial);
        const std::string braced = Braced(labels);
        AddReadSeries(families, braced, device, o.success, o.durationSeconds, o.finishedUnixSeconds, ExitBits(o),
                      previousFile);
        // Without a successful read there are no card values to report, so a failed card ends with
        // its read series.
        if (!o.success) continue;
        families.Add("card_info", MetricType::Gauge, kCardInfoHelp, Braced(InfoLabels(o, labels)), 1.0);
        AddVerdictSeries(families, labels, o.verdict);
        for (const CardField& field : CardFields(o)) {
            // An empty metric name marks a field that is not exported here.
            if (field.metric.empty()) continue;
            double value = 0.0;
            // Integers and reals become doubles. A field holding text or nothing has no number and
            // is skipped, so no false 0 is written.
            if (const auto* s = std::get_if<std::int64_t>(&field.value))
                value = static_cast<double>(*s);
            else if (const auto* u = std::get_if<std::uint64_t>(&field.value))
                value = static_cast<double>(*u);
            else if (const auto* d = std::get_if<double>(&field.value))
                value = *d;
            else
                continue;
            // The field brings its own scale to base units, as MetricName does for the records of
            // other families.
            families.Add(field.metric, field.metricType, field.help, braced, value * field.metricScale);
        }
    }
    for (const HealthOutcome& h : health) AddHealthRecord(families, h, previousFile);
    return families.Text();
}

}  // namespace carvisk::cli
