/*
 * Builds the text report of one card in a single pass over its field table, then adds the health
 * verdict. The table's order is the report's order, and labelled lines go through one method that
 * escapes, aligns and trims them.
 */
#include <iomanip>
#include <sstream>

#include "cli/card_fields.h"
#include "cli/reports.h"
#include "cli/terminal_text.h"

namespace carvisk::cli {
namespace {

class Report {
public:
    // Every line is the report's own: what a card sent cannot end it or steer the terminal.
    void Line(const std::string& label, const std::string& value) {
        std::ostringstream line;
        // Escaped before padding, so the width counts what is shown: "Verdict:" gets 26 blanks. A
        // longer label is not cut but pushes its value to the right.
        line << std::left << std::setw(34) << (TerminalText(label) + ":") << TerminalText(value);
        // Neither the padding of an empty value nor a value's own trailing blanks (the flash ID's) end a line.
        std::string text = line.str();
        // The colon after the label stops the trimming, so a line with an empty value ends there.
        text.erase(text.find_last_not_of(' ') + 1);
        out_ << text << '\n';
    }
    void Heading(const std::string& title) { out_ << '\n' << title << '\n'; }
    std::string Text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

void AddBins(Report& report, const SmartHistogram* histogram) {
    const CarviskQuantitative* view = histogram != nullptr ? histogram->HostView() : nullptr;
    // A missing histogram, a missing view and an empty one all give the one line "bins: none".
    if (view == nullptr || view->itemCount == 0) {
        report.Line("  bins", "none");
        return;
    }
    for (std::uint32_t i = 0; i < view->itemCount; ++i) {
        const _STATISTICS_ITEM& bin = view->items[i];
        report.Line("  " + std::to_string(bin.lowerBound) + " - " + std::to_string(bin.upperBound),
                    std::to_string(bin.count) + " blocks");
    }
}

}  // namespace

std::string TextReport(const CardOutcome& outcome) {
    Report out;
    std::string section;
    for (const CardField& field : CardFields(outcome)) {
        if (field.textSection.empty()) continue;
        // A heading is written only when the section changes, so the fields of one section must
        // stand together in the table or its heading appears twice.
        if (field.textSection != section) {
            section = field.textSection;
            out.Heading(section);
        }
        if (field.jsonObject == "histograms") {
            AddBins(out, field.histogram);
        } else {
            // A field's own text goes before the text made from its value.
            out.Line(field.label, field.text.empty() ? ValueText(field.value) : field.text);
        }
    }
    const HealthVerdict& verdict = outcome.verdict;
    out.Heading("Health");
    out.Line("Verdict", HealthLevelName(verdict.level));
    for (const std::string& reason : verdict.reasons) out.Line("Reason", reason);
    out.Line("Plausible", verdict.implausible ? "no" : "yes");
    for (const std::string& reason : verdict.implausibleReasons) out.Line("Implausible", reason);
    return out.Text();
}

}  // namespace carvisk::cli
