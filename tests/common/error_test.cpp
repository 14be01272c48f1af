/*
 * Checks that CError and its subclasses carry their codes and message through construction,
 * throwing, copying and Set. GetCodes packs two 32-bit codes into one number, the main code in the
 * low half and the sub code in the high half.
 */
#include <gtest/gtest.h>

#include "common/error.h"

namespace carvisk {
namespace {

TEST(CError, ConstructorsSetCodesAndMessage) {
    struct Case {
        CError error;
        std::uint64_t codes;
        std::wstring message;
    };
    // Without codes both halves are all ones. With 0x3000 and 7 the result is 7 * 2^32 + 0x3000,
    // that is 0x0000000700003000.
    const Case cases[] = {
        {CError(), 0xFFFFFFFFFFFFFFFFull, L""},
        {CError(L"only text"), 0xFFFFFFFFFFFFFFFFull, L"only text"},
        {CError(0x1002, L"USB Transaction Error (0)"), 0x1002ull, L"USB Transaction Error (0)"},
        {CError(0x3000, 7), 0x0000000700003000ull, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.GetCodes(), c.codes);
        EXPECT_EQ(c.error.GetMessageCopy(), c.message);
        // Has to stop the test on null, because building a wstring from a null pointer is
        // undefined.
        ASSERT_NE(c.error.MessageText(), nullptr);
        EXPECT_EQ(std::wstring(c.error.MessageText()), c.message);
    }
}

TEST(CError, SubclassesCaughtAsCErrorKeepTheirFields) {
    auto thrower = [](int which) {
        switch (which) {
            case 0: throw CIniFileError(0x5001, L"no section", L"cfg");
            case 1: throw COpenFileError(L"C:\\x.txt");
            case 2: throw CBufferSizeError("..\\..\\VendorCmd\\SpecialMode2Cmd.cpp", 77, 512);
            default: throw CSectorBufferSizeError("f.cpp", 120, 1000);
        }
    };
    // The texts are compared to the letter, odd spelling included, so rewording a message breaks
    // this test.
    const std::wstring expected[] = {
        L"no section",
        L"[Error] : Cann't open file, C:\\x.txt.",
        L"[Error] : Buffer size < 512 at ..\\..\\VendorCmd\\SpecialMode2Cmd.cpp, Line = 77",
        L"[Error] : Buffer size( 1000 ) != N * 512, at f.cpp, Line = 120",
    };
    const std::int32_t codes[] = {0x5001, 0x4000, 0xB000, 0xB000};
    for (int i = 0; i < 4; ++i) {
        try {
            thrower(i);
            FAIL() << "nothing thrown";
        } catch (const CError& e) {
            // Copying into a plain CError slices off the subclass, so code and message must live
            // in the base class to survive.
            CError copy = e;
            EXPECT_EQ(copy.Code(), codes[i]);
            EXPECT_EQ(copy.SubCode(), 0);
            EXPECT_EQ(copy.GetMessageCopy(), expected[i]);
        }
    }
}

TEST(CError, SetReplacesAllFields) {
    CError e;
    e.Set(0, 0, L"");
    EXPECT_EQ(e.GetCodes(), 0u);
    // The high half must end up 0 here; a Set that left the initial all ones there would fail the
    // comparison.
    e.Set(0xFFFE, 0, L"Unknown Error");
    EXPECT_EQ(e.GetCodes(), 0xFFFEu);
    EXPECT_TRUE(e.Is(0xFFFE));
}

}  // namespace
}  // namespace carvisk
