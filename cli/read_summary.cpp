/*
 * Lays the table out in two passes, because a column's width is known only once every row, header
 * included, exists as text: each outcome becomes six strings first, then the columns are measured
 * and padded.
 */
#include "cli/read_summary.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli/terminal_text.h"

namespace carvisk::cli {

namespace {

using Row = std::array<std::string, 6>;

Row RowOf(const CardOutcome& o) {
    // A drive name comes from the system's device list, which a card or a file system can name.
    const std::string drive = TerminalText(o.drive);
    // Leaves before the reading is looked at, so whatever numbers a failed outcome holds never
    // reach the table.
    if (!o.success) return {drive, "-", "-", "-", "-", "failed"};
    const SmartReading& r = o.reading;
    char life[32];
    std::snprintf(life, sizeof life, "%.2f %%", r.remainingLife);
    return {drive,
            std::to_string(r.cid.serialNumber),
            life,
            std::to_string(r.laterBadBlockCount),
            std::to_string(r.minSpareBlockCount),
            HealthLevelName(o.verdict.level)};
}

}  // namespace

std::string SummaryTable(const std::vector<CardOutcome>& outcomes) {
    std::vector<Row> rows{{"DEVICE", "SERIAL", "LIFE LEFT", "LATER BAD", "SPARE", "VERDICT"}};
    for (const CardOutcome& o : outcomes) rows.push_back(RowOf(o));
    std::array<std::size_t, 6> widths{};
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    std::string text;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // The width is the column's maximum, so the unsigned subtraction cannot wrap. If "LIFE
            // LEFT" (9) is widest, "97.50 %" (7) gets 9 - 7 + 2 = 4 spaces; the last column gets
            // none.
            if (c + 1 < row.size()) line.append(widths[c] - row[c].size() + 2, ' ');
        }
        text += line + '\n';
    }
    return text;
}

}  // namespace carvisk::cli
