#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/error.h"
#include "common/ini_file.h"

namespace carvisk {
namespace {

using Sections = CIniFile::Sections;

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    return out;
}

struct ParseCase {
    const char* what;
    std::wstring text;
    Sections expected;
};

TEST(CIniFileParse, BuildsSectionsAndEntries) {
    const ParseCase cases[] = {
        {"empty text", L"", {}},
        {"blanks only", L" \t\r\n", {}},
        {"comment only", L"// nothing\r\n/* here */", {}},
        {"text before the first section", L"junk = 1;\r\n[A]\r\nk=1;\r\n", {{L"A", {{L"k", L"1"}}}}},
        {"first key wins", L"[A]\r\nk=1;\r\nk=2;\r\n", {{L"A", {{L"k", L"1"}}}}},
        {"first section wins", L"[A]\nk=1;\n[A]\nk=2;\nj=3;\n", {{L"A", {{L"k", L"1"}}}}},
        {"names are case-sensitive", L"[A]\nk=1;K=2;\n[a]\nk=3;\n",
         {{L"A", {{L"k", L"1"}, {L"K", L"2"}}}, {L"a", {{L"k", L"3"}}}}},
        {"line comment after a value", L"[A]\r\nv=0x1F; // note\r\nw=2;\r\n", {{L"A", {{L"v", L"0x1F"}, {L"w", L"2"}}}}},
        {"empty value", L"[A]\nk=;\n", {{L"A", {{L"k", L""}}}}},
        {"quote, a, semicolon, b, quote", L"[A]\nq=\"a;b\"=2;\n", {{L"A", {{L"q", L"\"a"}, {L"b\"", L"2"}}}}},
        {"blanks around a block comment are kept", L"[A]\nv= a /*c*/ b ;\n", {{L"A", {{L"v", L"a  b"}}}}},
        {"comment inside a key", L"[A]\nk/*x*/ey=1;\n", {{L"A", {{L"key", L"1"}}}}},
        {"comment between entries", L"[A]\n/*c*/k=1;/*d*/\n", {{L"A", {{L"k", L"1"}}}}},
        {"terminator inside a comment", L"[A]\nk=1 /* ; */ 2;\n", {{L"A", {{L"k", L"1  2"}}}}},
        {"line ends inside tokens are removed", L"[A]\nk\r\ney = a\r\n b \t;\n", {{L"A", {{L"key", L"a b"}}}}},
        {"section name is trimmed", L"[  Flash Type Name \t]\n45 de 94 93 76 51=BiCS3 TLC;",
         {{L"Flash Type Name", {{L"45 de 94 93 76 51", L"BiCS3 TLC"}}}}},
        {"header as the last character", L"[A]\nk=1;\n[B]", {{L"A", {{L"k", L"1"}}}}},
        {"header followed by a line end", L"[A]\nk=1;\n[B]\n", {{L"A", {{L"k", L"1"}}}, {L"B", {}}}},
        {"lone header at the end", L"[]", {}},
        {"empty section name", L"[]\nk=1;", {{L"", {{L"k", L"1"}}}}},
        {"entry starting with '=' ends the section", L"[A]\nk=1;\n=x;\nj=2;\n[B]\nm=3;\n",
         {{L"A", {{L"k", L"1"}}}, {L"B", {{L"m", L"3"}}}}},
        {"value starting with '[' is the next section", L"[A]\nk=[B]\nj=1;\n", {{L"A", {{L"k", L""}}}, {L"B", {{L"j", L"1"}}}}},
        {"line comment ends only at CR LF", L"[A]\nk=1; // c\nj=2;\nm=3;\r\nn=4;\n", {{L"A", {{L"k", L"1"}, {L"n", L"4"}}}}},
        {"line comment runs to the end", L"[A]\nk=1; // c\nj=2;\n", {{L"A", {{L"k", L"1"}}}}},
        {"header inside a comment", L"// [X]\r\n[A]\nk=1;", {{L"A", {{L"k", L"1"}}}}},
        {"value runs to the end", L"[A]\nk=", {{L"A", {{L"k", L""}}}}},
    };
    for (const ParseCase& c : cases) {
        CIniFile ini;
        try {
            ini.LoadText(c.text, L"cfg");
            EXPECT_EQ(ini.AllSections(), c.expected) << c.what;
        } catch (const CError& e) {
            ADD_FAILURE() << c.what << ": " << Narrow(e.GetMessageCopy());
        }
    }
}

struct SyntaxCase {
    const char* what;
    std::wstring text;
    std::wstring problem;  // message after "[Ini File Error] cfg\n : "
};

TEST(CIniFileParse, SyntaxErrorsNameTheProblemAndLine) {
    const SyntaxCase cases[] = {
        {"single slash on the first line", L"/x", L"Missing '/' on line = 0."},
        {"text of one slash", L"/", L"Missing '/' on line = 0."},
        {"path with one slash", L"[A]\npath=C:/dir;\n", L"Missing '/' on line = 1."},
        {"slash at the end", L"[A]\nk=1;\n/", L"Missing '/' on line = 2."},
        {"unclosed block comment", L"[A]\n/* abc", L"missing '*' on line = 1."},
        {"star inside a block comment", L"[A]\n/* a\n* b */", L"Missing '/' on line = 2."},
        {"star as the last character", L"[A]\n/*\n*", L"Missing '/' on line = 1."},
        {"missing ']'", L"\n[A", L"Missing ']' on line = 1."},
        {"missing '='", L"[A]\nk=1;\n\nkey", L"Missing '=' on line = 3."},
        {"missing ';'", L"[A]\nk=\n1\n", L"Missing ';' on line = 2."},
        {"';' only inside a block comment", L"[A]\nk=1 /*\n;\n*/ x", L"Missing ';' on line = 3."},
        {"';' only inside a final line comment", L"[A]\nk=1 // ;", L"Missing ';' on line = 1."},
        {"slash inside quotes", L"[A]\nk=\"a/b\";", L"Missing '/' on line = 1."},
    };
    for (const SyntaxCase& c : cases) {
        CIniFile ini;
        try {
            ini.LoadText(c.text, L"cfg");
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const CIniFileError& e) {
            EXPECT_EQ(e.GetCodes(), 0x5000u) << c.what;
            EXPECT_EQ(e.GetMessageCopy(), L"[Ini File Error] cfg\n : " + c.problem) << c.what;
            EXPECT_EQ(e.FileName(), L"cfg") << c.what;
        }
    }
}

TEST(CIniFileParse, FailedLoadKeepsThePreviousContent) {
    CIniFile ini;
    ini.LoadText(L"[A]\nk=1;", L"cfg");
    EXPECT_THROW(ini.LoadText(L"[B]\nk=1", L"cfg"), CIniFileError);
    EXPECT_EQ(ini.GetInt(L"A", L"k"), 1);
}

void ExpectIniError(const std::function<void()>& call, std::int32_t code, const std::wstring& problem) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const CIniFileError& e) {
        EXPECT_EQ(e.GetCodes(), static_cast<std::uint32_t>(code));
        EXPECT_EQ(e.GetMessageCopy(), L"[Ini File Error] cfg\n : " + problem);
    }
}

class CIniFileLookup : public ::testing::Test {
protected:
    void SetUp() override {
        ini.LoadText(L"[A]\nk=1;\nk=2;\nhex=0x1F // c\r\n;\nword=12abc;\nempty=;\nbad=abc;\n"
                     L"q1=\"abc\";\nq2=\"abc;\nq3=\"a\"b\";\nq4=\"\";\nq5=x\"y\";\nq6=\"42\";\n"
                     L"[B]\nk=b;\n",
                     L"cfg");
    }
    CIniFile ini;
};

TEST_F(CIniFileLookup, IntegersAndQuotes) {
    EXPECT_EQ(ini.GetInt(L"A", L"k"), 1);
    EXPECT_EQ(ini.GetInt(L"A", L"hex"), 31);
    EXPECT_EQ(ini.GetInt(L"A", L"word"), 12);
    EXPECT_EQ(ini.GetInt(L"A", L"q6"), 42);
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"q1", L"abc"}, {L"q2", L"\"abc"}, {L"q3", L"a"}, {L"q4", L""}, {L"q5", L"x\"y\""},
    };
    for (const auto& [key, value] : strings) EXPECT_EQ(ini.GetString(L"A", key), value) << Narrow(key);
}

TEST_F(CIniFileLookup, ErrorsCarryCodesAndMessages) {
    ExpectIniError([&] { ini.GetString(L"C", L"k"); }, 0x5001, L"Can't find [C].");
    ExpectIniError([&] { ini.GetString(L"a", L"k"); }, 0x5001, L"Can't find [a].");
    ExpectIniError([&] { ini.GetInt(L"A", L"K"); }, 0x5002, L"Cann't find \"K\" in the [A].");
    ExpectIniError([&] { ini.GetInt(L"A", L"empty"); }, 0x5003, L"Cann't convert empty string to integer.");
    ExpectIniError([&] { ini.GetInt(L"A", L"bad"); }, 0x5003, L"Cann't convert \"abc\" to integer.");
    ExpectIniError([&] { ini.GetInt(L"A", L"q1"); }, 0x5003, L"Cann't convert \"abc\" to integer.");
}

TEST_F(CIniFileLookup, DefaultsSwallowEveryError) {
    EXPECT_EQ(ini.GetInt(L"C", L"k", 7), 7);
    EXPECT_EQ(ini.GetInt(L"A", L"none", 7), 7);
    EXPECT_EQ(ini.GetInt(L"A", L"bad", 7), 7);
    EXPECT_EQ(ini.GetInt(L"A", L"empty", -3), -3);
    EXPECT_EQ(ini.GetString(L"C", L"k", L"d"), L"d");
    EXPECT_EQ(ini.GetString(L"A", L"bad", L"d"), L"abc");
}

TEST_F(CIniFileLookup, SwitchingSectionsAndReloadingNeverUsesAStaleSection) {
    EXPECT_EQ(ini.GetString(L"A", L"k"), L"1");
    EXPECT_EQ(ini.GetString(L"B", L"k"), L"b");
    EXPECT_EQ(ini.GetString(L"A", L"k"), L"1");
    EXPECT_THROW(ini.GetString(L"C", L"k"), CIniFileError);
    EXPECT_EQ(ini.GetString(L"B", L"k"), L"b");
    ini.LoadText(L"[B]\nk=new;\n", L"cfg");
    EXPECT_EQ(ini.GetString(L"B", L"k"), L"new");
    EXPECT_THROW(ini.GetString(L"A", L"k"), CIniFileError);
}

TEST(CIniFileEdit, SetValuesAndWriteTheSaveText) {
    CIniFile ini;
    ini.LoadText(L"[B]\nk=1;\n", L"cfg");
    EXPECT_EQ(ini.GetInt(L"B", L"k"), 1);
    ini.SetInt(L"B", L"k", -5);
    ini.SetInt(L"B", L"big", INT32_MIN);
    ini.SetString(L"A", L"path", L"\"C:\\x\"");
    ini.SetString(L"", L"z", L"");
    EXPECT_EQ(ini.GetInt(L"B", L"k"), -5);
    EXPECT_EQ(ini.GetString(L"A", L"path"), L"C:\\x");
    EXPECT_EQ(ini.ToText(), L"[]\r\nz=;\r\n\r\n"
                            L"[A]\r\npath=\"C:\\x\";\r\n\r\n"
                            L"[B]\r\nbig=-2147483648;\r\nk=-5;\r\n\r\n");
}

TEST(CIniFileEdit, EmptyTextHasNoSections) {
    CIniFile ini;
    ini.LoadText(L"", L"cfg");
    EXPECT_EQ(ini.ToText(), L"");
    ExpectIniError([&] { ini.GetString(L"", L""); }, 0x5001, L"Can't find [].");
}

}  // namespace
}  // namespace carvisk
