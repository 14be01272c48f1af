// Ratios computed in long double keep x87 extended precision (64-bit mantissa) on every x86 target
// this project builds for, including 32-bit programs run under user-mode emulation. Truncating such a
// ratio gives a different integer than the same ratio rounded to double first, so results that are
// truncated (the configuration scrambling's range mapping, the desktop tool's ratios) depend on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(ExtendedPrecision, LongDoubleRatiosTruncateWithASixtyFourBitMantissa) {
    EXPECT_EQ(std::numeric_limits<long double>::digits, 64);
    // x / 2^32 * span with x = 3^-1 mod 2^32 and span = 2^32 - 3 is (x - 2) - 2^-32: just below an
    // integer. 64 bits hold the product exactly; 53 bits round it up to the integer.
    volatile long double x = 2863311531.0L;
    volatile long double span = 4294967293.0L;
    const long double extended = x / 4294967296.0L * span;
    EXPECT_EQ(static_cast<std::int64_t>(extended), 2863311528);
    // Every intermediate stored as double (volatile forces the store, even where the x87 computes
    // doubles with excess precision).
    volatile double ratio = static_cast<double>(x) / 4294967296.0;
    volatile double rounded = ratio * static_cast<double>(span);
    EXPECT_EQ(static_cast<std::int64_t>(rounded), 2863311529);
}

}  // namespace
