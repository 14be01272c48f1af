// A card's texts in the text report and the Prometheus file: whatever control characters a card
// puts into its header, CID or flash type name, the outputs keep their own lines and no escape
// sequence reaches a terminal.
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/card_outcome.h"
#include "cli/read_summary.h"
#include "cli/reports.h"

namespace carvisk::cli {
namespace {

// C0 but the line end, DEL, and C1 (U+0080..U+009F as UTF-8).
bool HasControl(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
    }
    return false;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

CardOutcome HostileCard() {
    CardOutcome o;
    o.drive = "/dev/sdb";
    o.success = true;
    o.reading.header.HW_Version = L"\x1b]0;owned\x07\x1b[2J";
    o.reading.header.FW_Version = L"1.0\nVerdict:                          ok";
    o.reading.cid.customizedId = L"\x1b[8mSD\x7f";
    o.reading.flashTypeName = L"TLC\u009b31m\r";
    o.verdict.level = HealthLevel::Failing;
    return o;
}

TEST(TerminalText, ControlsBecomeVisibleEscapesAndTheRestStays) {
    const struct {
        std::string in, escaped, dropped;
    } cases[] = {
        {"plain text", "plain text", "plain text"},
        {"\x1b[2J", "\\x1b[2J", "[2J"},
        {"a\nb\tc\x7f", "a\\x0ab\\x09c\\x7f", "abc"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m", "31m"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // é and €
        {"\x9b"
         "x",
         "\xef\xbf\xbdx", "\xef\xbf\xbdx"},  // a lone C1 byte is no UTF-8: U+FFFD
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalText(c.in), c.escaped) << c.in;
        EXPECT_EQ(WithoutControls(c.in), c.dropped) << c.in;
    }
}

TEST(TerminalText, ACardCannotSteerTheTerminalOrForgeAReportLine) {
    const CardOutcome card = HostileCard();
    const std::string text = TextReport(card);
    EXPECT_FALSE(HasControl(text)) << text;
    int verdicts = 0;
    for (const std::string& line : Lines(text)) verdicts += line.rfind("Verdict:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(verdicts, 1) << text;
    EXPECT_NE(text.find("\\x1b]0;owned\\x07"), std::string::npos) << text;

    const std::string metrics = PrometheusReport({card}, {}, "");
    EXPECT_FALSE(HasControl(metrics)) << metrics;
    for (const std::string& line : Lines(metrics)) {
        EXPECT_TRUE(line.rfind("# ", 0) == 0 || line.rfind("carvisk_", 0) == 0) << line;
    }
    EXPECT_NE(metrics.find("hw_version=\"]0;owned[2J\""), std::string::npos) << metrics;
}

TEST(TerminalText, TheSummaryTableEscapesDriveNames) {
    CardOutcome failed;
    failed.drive = "/dev/sdb\x1b[2J\nVerdict: OK";
    const std::string table = SummaryTable({HostileCard(), failed});
    EXPECT_FALSE(HasControl(table)) << table;
    EXPECT_EQ(Lines(table).size(), 3u) << table;
    EXPECT_NE(table.find("/dev/sdb\\x1b[2J\\x0aVerdict: OK"), std::string::npos) << table;
}

}  // namespace
}  // namespace carvisk::cli
