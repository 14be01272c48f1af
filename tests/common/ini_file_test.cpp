/*
 * Checks CIniFile from text to sections, from sections to values, and back to text and files. The
 * parse tests feed strings to LoadText and compare whole section maps or exact error messages. The
 * lookup tests share one loaded text and cover conversion, defaults, switching of sections and
 * copying. The disk tests write raw bytes or saved files into a folder of their own and load them
 * again, plain or scrambled with a seed. Message and save text are compared to the letter, so a
 * change in wording or layout shows up here.
 */
#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/io_file.h"
#include "common/scramble.h"

namespace carvisk {
namespace {

using Sections = CIniFile::Sections;

// Replaces what is not printable ASCII by '?', so that wide texts can go into the narrow failure
// messages.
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

// The whole map is compared, so an extra section or entry fails a case just as a missing one does.
TEST(CIniFileParse, BuildsSectionsAndEntries) {
    // Quotes do not protect a semicolon: q="a;b"=2; gives q the value "a with its quote, and then
    // a key b" with the value 2. A repeated section is dropped whole, so j=3 is lost along with
    // k=2. A line comment runs past a lone LF, so j and m vanish and n, after the CR LF, is read.
    // After an entry that starts with '=', the rest of the section is skipped up to the next
    // header. A header that ends the text makes no section, but one more line end after it does.
    const ParseCase cases[] = {
        {"empty text", L"", {}},
        {"blanks only", L" \t\r\n", {}},
        {"comment only", L"// nothing\r\n/* here */", {}},
        {"text before the first section", L"junk = 1;\r\n[A]\r\nk=1;\r\n", {{L"A", {{L"k", L"1"}}}}},
        {"first key wins", L"[A]\r\nk=1;\r\nk=2;\r\n", {{L"A", {{L"k", L"1"}}}}},
        {"first section wins", L"[A]\nk=1;\n[A]\nk=2;\nj=3;\n", {{L"A", {{L"k", L"1"}}}}},
        {"names are case-sensitive",
         L"[A]\nk=1;K=2;\n[a]\nk=3;\n",
         {{L"A", {{L"k", L"1"}, {L"K", L"2"}}}, {L"a", {{L"k", L"3"}}}}},
        {"line comment after a value",
         L"[A]\r\nv=0x1F; // note\r\nw=2;\r\n",
         {{L"A", {{L"v", L"0x1F"}, {L"w", L"2"}}}}},
        {"empty value", L"[A]\nk=;\n", {{L"A", {{L"k", L""}}}}},
        {"quote, a, semicolon, b, quote", L"[A]\nq=\"a;b\"=2;\n", {{L"A", {{L"q", L"\"a"}, {L"b\"", L"2"}}}}},
        {"blanks around a block comment are kept", L"[A]\nv= a /*c*/ b ;\n", {{L"A", {{L"v", L"a  b"}}}}},
        {"comment inside a key", L"[A]\nk/*x*/ey=1;\n", {{L"A", {{L"key", L"1"}}}}},
        {"comment between entries", L"[A]\n/*c*/k=1;/*d*/\n", {{L"A", {{L"k", L"1"}}}}},
        {"terminator inside a comment", L"[A]\nk=1 /* ; */ 2;\n", {{L"A", {{L"k", L"1  2"}}}}},
        {"line ends inside tokens are removed", L"[A]\nk\r\ney = a\r\n b \t;\n", {{L"A", {{L"key", L"a b"}}}}},
        {"section name is trimmed",
         L"[  Flash Type Name \t]\n45 de 94 93 76 51=BiCS3 TLC;",
         {{L"Flash Type Name", {{L"45 de 94 93 76 51", L"BiCS3 TLC"}}}}},
        {"header as the last character", L"[A]\nk=1;\n[B]", {{L"A", {{L"k", L"1"}}}}},
        {"header followed by a line end", L"[A]\nk=1;\n[B]\n", {{L"A", {{L"k", L"1"}}}, {L"B", {}}}},
        {"lone header at the end", L"[]", {}},
        {"empty section name", L"[]\nk=1;", {{L"", {{L"k", L"1"}}}}},
        {"entry starting with '=' ends the section",
         L"[A]\nk=1;\n=x;\nj=2;\n[B]\nm=3;\n",
         {{L"A", {{L"k", L"1"}}}, {L"B", {{L"m", L"3"}}}}},
        {"value starting with '[' is the next section",
         L"[A]\nk=[B]\nj=1;\n",
         {{L"A", {{L"k", L""}}}, {L"B", {{L"j", L"1"}}}}},
        {"line comment ends only at CR LF",
         L"[A]\nk=1; // c\nj=2;\nm=3;\r\nn=4;\n",
         {{L"A", {{L"k", L"1"}, {L"n", L"4"}}}}},
        {"line comment runs to the end", L"[A]\nk=1; // c\nj=2;\n", {{L"A", {{L"k", L"1"}}}}},
        {"header inside a comment", L"// [X]\r\n[A]\nk=1;", {{L"A", {{L"k", L"1"}}}}},
        {"value runs to the end", L"[A]\nk=", {{L"A", {{L"k", L""}}}}},
    };
    // The error is caught inside the loop, so one case that fails to parse does not keep the later
    // ones from running.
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
            // Comparing the full number also requires the sub code in the high half to be 0.
            EXPECT_EQ(e.GetCodes(), 0x5000u) << c.what;
            EXPECT_EQ(e.GetMessageCopy(), L"[Ini File Error] cfg\n : " + c.problem) << c.what;
            EXPECT_EQ(e.FileName(), L"cfg") << c.what;
        }
    }
}

TEST(CIniFileParse, FailedLoadKeepsThePreviousContent) {
    CIniFile ini;
    ini.LoadText(L"[A]\nk=1;", L"cfg");
    // The text is broken only at its end, where the ';' is missing, so [B] has been seen by then.
    // The old [A] must still be there, which means a load may replace the content only once the
    // parse has succeeded.
    EXPECT_THROW(ini.LoadText(L"[B]\nk=1", L"cfg"), CIniFileError);
    EXPECT_EQ(ini.GetInt(L"A", L"k"), 1);
}

// Runs the call and expects a CIniFileError with this code and message. The message is built with
// the name "cfg", so the caller must have loaded its text under that name.
void ExpectIniError(const std::function<void()>& call, std::int32_t code, const std::wstring& problem) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const CIniFileError& e) {
        EXPECT_EQ(e.GetCodes(), static_cast<std::uint32_t>(code));
        EXPECT_EQ(e.GetMessageCopy(), L"[Ini File Error] cfg\n : " + problem);
    }
}

// Gives each lookup test its own freshly loaded object, so changes made by one test do not reach
// another.
class CIniFileLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // The entry hex has a comment and a line end between its value and the ';', and k appears
        // twice in [A] so that lookups show the first one winning.
        ini.LoadText(
            L"[A]\nk=1;\nk=2;\nhex=0x1F // c\r\n;\nword=12abc;\nempty=;\nbad=abc;\n"
            L"q1=\"abc\";\nq2=\"abc;\nq3=\"a\"b\";\nq4=\"\";\nq5=x\"y\";\nq6=\"42\";\n"
            L"[B]\nk=b;\n",
            L"cfg");
    }
    CIniFile ini;
};

TEST_F(CIniFileLookup, IntegersAndQuotes) {
    EXPECT_EQ(ini.GetInt(L"A", L"k"), 1);
    // The prefix 0x selects base 16, so 0x1F is 16 + 15 = 31. For 12abc the leading digits are
    // enough, and the quotes around 42 are removed before it is converted.
    EXPECT_EQ(ini.GetInt(L"A", L"hex"), 31);
    EXPECT_EQ(ini.GetInt(L"A", L"word"), 12);
    EXPECT_EQ(ini.GetInt(L"A", L"q6"), 42);
    // A value that starts with a quote is cut at the next quote, so "a"b" gives a. Without a
    // second quote, or with text before the first one, it is returned unchanged, quotes included.
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"q1", L"abc"}, {L"q2", L"\"abc"}, {L"q3", L"a"}, {L"q4", L""}, {L"q5", L"x\"y\""},
    };
    for (const auto& [key, value] : strings) EXPECT_EQ(ini.GetString(L"A", key), value) << Narrow(key);
}

TEST_F(CIniFileLookup, ErrorsCarryCodesAndMessages) {
    // A missing section, a missing key and a failed conversion have codes of their own. The
    // lookups of [a] and of "K" fail on case alone.
    ExpectIniError([&] { ini.GetString(L"C", L"k"); }, 0x5001, L"Can't find [C].");
    ExpectIniError([&] { ini.GetString(L"a", L"k"); }, 0x5001, L"Can't find [a].");
    ExpectIniError([&] { ini.GetInt(L"A", L"K"); }, 0x5002, L"Cann't find \"K\" in the [A].");
    ExpectIniError([&] { ini.GetInt(L"A", L"empty"); }, 0x5003, L"Cann't convert empty string to integer.");
    ExpectIniError([&] { ini.GetInt(L"A", L"bad"); }, 0x5003, L"Cann't convert \"abc\" to integer.");
    // The message shows the value as GetString returns it, without the quotes.
    ExpectIniError([&] { ini.GetInt(L"A", L"q1"); }, 0x5003, L"Cann't convert \"abc\" to integer.");
}

TEST_F(CIniFileLookup, DefaultsSwallowEveryError) {
    EXPECT_EQ(ini.GetInt(L"C", L"k", 7), 7);
    EXPECT_EQ(ini.GetInt(L"A", L"none", 7), 7);
    EXPECT_EQ(ini.GetInt(L"A", L"bad", 7), 7);
    // An empty value counts as a failed conversion for integers, so the default is returned and
    // not 0.
    EXPECT_EQ(ini.GetInt(L"A", L"empty", -3), -3);
    EXPECT_EQ(ini.GetString(L"C", L"k", L"d"), L"d");
    // The value is bad only as an integer. As a string it is found, so the default is not used.
    EXPECT_EQ(ini.GetString(L"A", L"bad", L"d"), L"abc");
}

TEST_F(CIniFileLookup, SwitchingSectionsAndReloadingNeverUsesAStaleSection) {
    EXPECT_EQ(ini.GetString(L"A", L"k"), L"1");
    EXPECT_EQ(ini.GetString(L"B", L"k"), L"b");
    EXPECT_EQ(ini.GetString(L"A", L"k"), L"1");
    // A failed lookup in between must not disturb the next one, which has to find [B] again.
    EXPECT_THROW(ini.GetString(L"C", L"k"), CIniFileError);
    EXPECT_EQ(ini.GetString(L"B", L"k"), L"b");
    // The reload removes [A] and replaces [B], so anything remembered from the earlier lookups
    // must be forgotten: a stale section would return b here, or still find k in [A].
    ini.LoadText(L"[B]\nk=new;\n", L"cfg");
    EXPECT_EQ(ini.GetString(L"B", L"k"), L"new");
    EXPECT_THROW(ini.GetString(L"A", L"k"), CIniFileError);
}

TEST_F(CIniFileLookup, CopiesDoNotShareTheLookupCache) {
    EXPECT_EQ(ini.GetString(L"B", L"k"), L"b");
    // Both objects have looked up [B] before they are copied, so a remembered section exists at
    // the time of each copy.
    auto original = std::make_unique<CIniFile>(ini);
    EXPECT_EQ(original->GetString(L"B", L"k"), L"b");
    CIniFile copy(*original);
    CIniFile assigned;
    assigned = *original;
    // Destroying the source first means that a copy still pointing into it would read freed memory
    // in the lookups below.
    original.reset();
    EXPECT_EQ(copy.GetString(L"B", L"k"), L"b");
    // The change must be seen through the copy itself and through neither of the others.
    copy.SetString(L"B", L"k", L"changed");
    EXPECT_EQ(copy.GetString(L"B", L"k"), L"changed");
    EXPECT_EQ(assigned.GetString(L"B", L"k"), L"b");
    EXPECT_EQ(ini.GetString(L"B", L"k"), L"b");
}

TEST(CIniFileEdit, SetValuesAndWriteTheSaveText) {
    CIniFile ini;
    ini.LoadText(L"[B]\nk=1;\n", L"cfg");
    // Reads k before it is set, so that the later read proves SetInt is seen even after an earlier
    // lookup.
    EXPECT_EQ(ini.GetInt(L"B", L"k"), 1);
    ini.SetInt(L"B", L"k", -5);
    // The smallest 32-bit integer has no positive counterpart, so writing it by negating it first
    // would overflow.
    ini.SetInt(L"B", L"big", INT32_MIN);
    ini.SetString(L"A", L"path", L"\"C:\\x\"");
    ini.SetString(L"", L"z", L"");
    EXPECT_EQ(ini.GetInt(L"B", L"k"), -5);
    EXPECT_EQ(ini.GetString(L"A", L"path"), L"C:\\x");
    // Sections and keys come out sorted by name, not in the order they were set, so the empty name
    // leads and big precedes k. The quotes around the path are kept here although GetString
    // removes them.
    EXPECT_EQ(ini.ToText(),
              L"[]\r\nz=;\r\n\r\n"
              L"[A]\r\npath=\"C:\\x\";\r\n\r\n"
              L"[B]\r\nbig=-2147483648;\r\nk=-5;\r\n\r\n");
}

TEST(CIniFileEdit, EmptyTextHasNoSections) {
    CIniFile ini;
    ini.LoadText(L"", L"cfg");
    EXPECT_EQ(ini.ToText(), L"");
    // An empty section name is an ordinary name: it is found only if the text had a [] header with
    // something after it.
    ExpectIniError([&] { ini.GetString(L"", L""); }, 0x5001, L"Can't find [].");
}

// Files in a private temporary folder, removed afterwards.
class CIniFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the folder's name, so the tests of this fixture do not meet
        // each other's files.
        folder_ = std::filesystem::temp_directory_path() / (std::string("carvisk_ini_") + info->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // With an error_code argument remove_all reports a failure there and does not throw it, so
        // a failed cleanup does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::wstring PathOf(const char* name) const {
        const std::string narrow = (folder_ / name).string();
        return std::wstring(narrow.begin(), narrow.end());
    }
    static void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes) {
        CIoFile file(platform::CurrentBackend().Files(), path, platform::kAccessWrite,
                     platform::Disposition::CreateAlways, platform::kFlagsNormal, 0);
        // An empty vector may return a null pointer from data(), so an empty file is made by
        // opening it alone.
        if (!bytes.empty()) file.Write(bytes.data(), bytes.size());
    }
    // Adds no byte-order mark. Since a load skips the first two bytes whatever they are, the
    // caller must put two bytes or one unit in front.
    static std::vector<unsigned char> Utf16Bytes(const std::wstring& text) {
        std::vector<unsigned char> bytes;
        for (wchar_t c : text) {
            bytes.push_back(static_cast<unsigned char>(c & 0xFF));
            bytes.push_back(static_cast<unsigned char>((c >> 8) & 0xFF));
        }
        return bytes;
    }
    static std::vector<unsigned char> ReadBytes(const std::wstring& path) {
        CIoFile file(platform::CurrentBackend().Files(), path, platform::kAccessRead,
                     platform::Disposition::OpenExisting, platform::kFlagsNormal, 0);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(file.GetSize()));
        if (!bytes.empty()) file.Read(bytes.data(), bytes.size());
        return bytes;
    }

    std::filesystem::path folder_;
};

// The cases have 0 to 3 bytes. Once the first two are skipped, none of them has a whole unit left
// to parse.
TEST_F(CIniFileOnDisk, TinyFilesReadAsEmptyText) {
    // Each of these would be a lone '/' (a syntax error) if it were read as a code unit.
    const std::vector<std::vector<unsigned char>> tiny = {{}, {0x2F}, {0xFF, 0xFE}, {0xFF, 0xFE, 0x2F}};
    for (const auto& bytes : tiny) {
        WriteBytes(PathOf("tiny"), bytes);
        CIniFile ini;
        ini.Load(platform::CurrentBackend().Files(), PathOf("tiny"), false);
        EXPECT_TRUE(ini.AllSections().empty()) << bytes.size() << " bytes";
        EXPECT_THROW(ini.GetString(L"A", L"k"), CIniFileError);
    }
}

TEST_F(CIniFileOnDisk, SkipsTheFirstTwoBytesAndAnOddLastByte) {
    std::vector<unsigned char> bytes = {'/', 0};  // not a byte-order mark, skipped all the same
    // U+0141 is stored as 41 01, so a reader that dropped the high byte would return A.
    const std::vector<unsigned char> body = Utf16Bytes(L"[A]\r\nk=\u0141;\r\n");
    bytes.insert(bytes.end(), body.begin(), body.end());
    // The extra byte is a slash, which would be a syntax error if it were taken for a character.
    bytes.push_back(0x2F);
    WriteBytes(PathOf("plain.ini"), bytes);
    CIniFile ini;
    ini.Load(platform::CurrentBackend().Files(), PathOf("plain.ini"), false);
    EXPECT_EQ(ini.GetString(L"A", L"k"), L"\u0141");
    EXPECT_EQ(ini.Path(), PathOf("plain.ini"));
}

// Saves a file, reads its text back, scrambles that and writes it over the same path, then loads
// it with the seed. The sections must match those first written.
TEST_F(CIniFileOnDisk, ScrambledLoadReadsASavedAndScrambledFile) {
    constexpr std::uint32_t kSeed = 0x4730C0DEu;
    CIniFile written;
    written.SetInt(L"Authorization", L"Vendor ID", 3);
    written.SetString(L"SMART Entry", L"3", L"KDSMART3");
    written.SetString(L"Flash Type Name", L"45 de 94 93 76 51", L"BiCS3 TLC");
    written.Save(platform::CurrentBackend().Files(), PathOf("config"));

    const std::vector<unsigned char> saved = ReadBytes(PathOf("config"));
    // Stops the test if the file is too short, since the two checks below index into it.
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(saved[0], 0xFF);
    EXPECT_EQ(saved[1], 0xFE);
    std::wstring text;
    CIoFile(platform::CurrentBackend().Files(), PathOf("config"), platform::kAccessRead,
            platform::Disposition::OpenExisting, platform::kFlagsNormal, 0)
        .ReadAllText(text);
    // Equal texts also show that ReadAllText leaves out the mark, so the mark is not scrambled
    // along with the text.
    EXPECT_EQ(text, written.ToText());
    ScrambleText(text, kSeed);
    {
        CIoFile file(platform::CurrentBackend().Files(), PathOf("config"), platform::kAccessWrite,
                     platform::Disposition::CreateAlways, platform::kFlagsNormal, 0);
        // The mark is written separately and stays unscrambled; the text after it is already
        // scrambled.
        file.WriteByteOrderMark();
        file.WriteText(text);
    }

    CIniFile scrambled(platform::CurrentBackend().Files(), kSeed, PathOf("config"), false);
    EXPECT_EQ(scrambled.AllSections(), written.AllSections());
    EXPECT_EQ(scrambled.GetInt(L"Authorization", L"Vendor ID"), 3);
    // The plain load of the same file sees only scrambled text.
    CIniFile plain;
    // What scrambled text parses to is not fixed: it may be a syntax error or it may yield some
    // sections. Both are accepted, as long as the sections differ from the real ones.
    try {
        plain.Load(platform::CurrentBackend().Files(), PathOf("config"), false);
        EXPECT_NE(plain.AllSections(), written.AllSections());
    } catch (const CIniFileError&) {
    }
}

TEST_F(CIniFileOnDisk, MissingFileRaisesOpenErrorUnlessStartingEmpty) {
    const std::wstring missing = PathOf("missing.ini");
    try {
        // The seed does not matter here, because there are no contents to unscramble.
        CIniFile ini(platform::CurrentBackend().Files(), 1u, missing, false);
        ADD_FAILURE() << "loaded a missing file";
    } catch (const COpenFileError& e) {
        EXPECT_EQ(e.GetCodes(), 0x4000u);
        EXPECT_EQ(e.GetMessageCopy(), L"[Error] : Cann't open file, " + missing + L".");
    }
    CIniFile plain;
    EXPECT_THROW(plain.Load(platform::CurrentBackend().Files(), missing, false), COpenFileError);

    CIniFile fresh;
    // With the last argument true a missing file counts as empty, but its path is still
    // remembered, and Save without arguments writes to it.
    fresh.Load(platform::CurrentBackend().Files(), missing, true);
    EXPECT_EQ(fresh.Path(), missing);
    fresh.SetInt(L"UI", L"Left", -20);
    fresh.Save();
    CIniFile reread;
    // Loading with false proves that Save created the file, since a missing one would throw.
    reread.Load(platform::CurrentBackend().Files(), missing, false);
    EXPECT_EQ(reread.GetInt(L"UI", L"Left"), -20);
}

TEST_F(CIniFileOnDisk, SyntaxErrorsNameTheFile) {
    // The unit U+FEFF written low byte first gives FF FE, so the file starts with a proper mark
    // and its one defect is the missing ';'.
    WriteBytes(PathOf("bad.ini"), Utf16Bytes(L"\xFEFF[A]\nk=1"));
    try {
        CIniFile ini;
        ini.Load(platform::CurrentBackend().Files(), PathOf("bad.ini"), false);
        ADD_FAILURE() << "loaded";
    } catch (const CIniFileError& e) {
        EXPECT_EQ(e.FileName(), PathOf("bad.ini"));
        EXPECT_EQ(e.GetMessageCopy(), L"[Ini File Error] " + PathOf("bad.ini") + L"\n : Missing ';' on line = 1.");
    }
}

}  // namespace
}  // namespace carvisk
