#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace carvisk::platform {
namespace {

TEST(Utf8, EveryLengthRoundTrips) {
    for (const char32_t cp : {U'\x41', U'\xE9', U'\x20AC', U'\x1F600', U'\x10FFFF'}) {
        std::string bytes;
        utf8::Append(bytes, cp);
        char32_t back = 0;
        EXPECT_EQ(utf8::Decode(bytes, 0, back), bytes.size()) << static_cast<unsigned>(cp);
        EXPECT_EQ(back, cp);
    }
}

TEST(Utf8, MalformedSequencesDecodeToNothing) {
    const char* const malformed[] = {
        "\x80",              // a continuation byte alone
        "\xC0\xAF",          // overlong "/"
        "\xE0\x80\xAF",      // overlong again
        "\xED\xA0\x80",      // an encoded surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xE2\x82",          // cut short
        "\xE2\x41\x41",      // not continued
        "\xFF",
    };
    for (const char* text : malformed) {
        char32_t cp = 0;
        EXPECT_EQ(utf8::Decode(text, 0, cp), 0u) << text;
    }
}

}  // namespace
}  // namespace carvisk::platform
