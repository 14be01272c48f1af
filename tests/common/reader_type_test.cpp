#include "common/reader_type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace carvisk {
namespace {

// The numbers callers give (the C API's int, the library state's 16 bits, the command line): only
// 0, 1 and 2 name a type, and no wider number is cut down into one of them.
TEST(ReaderTypeFromNumber, OnlyZeroOneAndTwoNameAType) {
    const struct {
        std::int64_t number;
        std::optional<ReaderType> type;
    } cases[] = {
        {0, ReaderType::Ordinary},
        {1, ReaderType::VendorDriver},
        {2, ReaderType::VendorPassThrough},
        {3, std::nullopt},
        {-1, std::nullopt},
        {0xFFFF, std::nullopt},
        {0x10001, std::nullopt},      // 1 in its low 16 bits
        {0x100000002, std::nullopt},  // 2 in its low 32 bits
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        ReaderType type = ReaderType::VendorPassThrough;
        const bool named = ReaderTypeFromNumber(c.number, type);
        ASSERT_EQ(named, c.type.has_value());
        if (named) {
            EXPECT_EQ(type, *c.type);
            EXPECT_EQ(ReaderTypeNumber(type), c.number);  // the number it goes out with is the one it came in as
        } else {
            EXPECT_EQ(type, ReaderType::VendorPassThrough);  // left as it was
        }
    }
}

}  // namespace
}  // namespace carvisk
