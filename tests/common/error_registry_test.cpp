// The error registry against the table of codes hosts read in carvisk.h: every code the library can
// report is documented there, everything documented there is registered, and a text quoted there is
// the registered text.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/error_codes.h"

namespace carvisk {
namespace {

// One line of the header's table: the codes it names (a range as its two ends) and its first quoted
// text, if any.
struct DocumentedLine {
    std::vector<std::int32_t> codes;
    bool range = false;
    std::string quoted;
    std::string line;
};

std::vector<DocumentedLine> HeaderTable() {
    std::ifstream in(CARVISK_C_API_HEADER);
    std::vector<DocumentedLine> table;
    // " *   0x3002               "Unsupported SMART Version": ..." and " *   0x6000 - 0x6008  ..."
    const std::regex row(R"(^ \*\s+(0x[0-9A-F]{4})((?:\s*(?:,|-)\s*0x[0-9A-F]{4})*)\s+(.*)$)");
    const std::regex more(R"(0x[0-9A-F]{4})");
    const std::regex quote("^\"([^\"]*)\"");
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (!std::regex_match(text, m, row)) continue;
        DocumentedLine line;
        line.line = text;
        line.codes.push_back(static_cast<std::int32_t>(std::stoul(m[1].str(), nullptr, 16)));
        const std::string rest = m[2].str();
        line.range = rest.find('-') != std::string::npos;
        for (std::sregex_iterator it(rest.begin(), rest.end(), more), end; it != end; ++it) {
            line.codes.push_back(static_cast<std::int32_t>(std::stoul(it->str(), nullptr, 16)));
        }
        std::smatch q;
        const std::string description = m[3].str();
        if (std::regex_search(description, q, quote)) line.quoted = q[1].str();
        table.push_back(line);
    }
    return table;
}

bool Documented(const std::vector<DocumentedLine>& table, std::int32_t code) {
    for (const DocumentedLine& line : table) {
        if (line.range && code >= line.codes.front() && code <= line.codes.back()) return true;
        for (const std::int32_t c : line.codes) {
            if (c == code) return true;
        }
    }
    return false;
}

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p != 0; ++p) out.push_back(static_cast<char>(*p));
    return out;
}

TEST(ErrorRegistry, MatchesTheTableHostsRead) {
    const std::vector<DocumentedLine> table = HeaderTable();
    ASSERT_GT(table.size(), 20u) << "the table of codes in " << CARVISK_C_API_HEADER << " was not found";
    for (const DocumentedLine& line : table) {
        for (const std::int32_t code : line.codes) {
            if (code == 0) continue;  // success
            const ErrorInfo* info = FindError(code);
            ASSERT_NE(info, nullptr) << "documented but not registered: " << line.line;
            EXPECT_TRUE(LibraryReports(info->kind)) << info->name << " is documented for hosts but not the library's";
            if (line.codes.size() != 1 || line.quoted.empty()) continue;
            // "[Reader Lost]..." documents the start of the text.
            const std::string registered = Narrow(info->text);
            const bool prefix = line.quoted.size() > 3 && line.quoted.compare(line.quoted.size() - 3, 3, "...") == 0;
            const std::string expected = prefix ? line.quoted.substr(0, line.quoted.size() - 3) : line.quoted;
            EXPECT_EQ(prefix ? registered.substr(0, expected.size()) : registered, expected) << line.line;
        }
    }
    for (const ErrorInfo& info : kErrorRegistry) {
        // The CLI's and the tool's own codes must not be mistaken for the library's.
        EXPECT_EQ(Documented(table, info.code), LibraryReports(info.kind)) << info.name;
    }
}

TEST(ErrorRegistry, LookupAndKinds) {
    struct Case {
        std::int32_t code;
        const char* name;  // null: not registered
        ErrorKind kind;
    };
    const Case cases[] = {
        {error_code::kDriveNotFound, "drive_not_found", ErrorKind::DeviceOpen},
        {error_code::kReaderLost, "reader_lost", ErrorKind::DeviceOpen},
        {error_code::kIdentifyCard, "identify_card", ErrorKind::Reader},
        {error_code::kJournalPending, "journal_pending", ErrorKind::Journal},
        {error_code::kNoDriveSelected, "no_drive_selected", ErrorKind::Selection},
        {error_code::kExchangeFileOffCard, "exchange_file_off_card", ErrorKind::Volume},
        {error_code::kCommandTooLarge, "command_too_large", ErrorKind::Internal},
        {error_code::kConfigNotText, "config_not_text", ErrorKind::Command},
        {-1, nullptr, ErrorKind::Internal},
        {0x7004, nullptr, ErrorKind::Internal},
    };
    for (const Case& c : cases) {
        const ErrorInfo* info = FindError(c.code);
        EXPECT_EQ(info != nullptr, c.name != nullptr) << c.code;
        if (info != nullptr) {
            EXPECT_STREQ(info->name, c.name);
        }
        EXPECT_EQ(KindOf(c.code), c.kind) << c.code;
    }
    std::set<std::string> kindNames;
    for (const ErrorInfo& info : kErrorRegistry) kindNames.insert(ErrorKindName(info.kind));
    EXPECT_EQ(kindNames.size(), 13u) << "every kind has a registered code and a name of its own";
}

}  // namespace
}  // namespace carvisk
