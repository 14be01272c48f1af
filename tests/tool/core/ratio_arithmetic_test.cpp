// The two ratios' last digit depends on which steps round to double and which stay extended. These
// cases tell the written mixed arithmetic apart from pure double and pure extended arithmetic, so a
// build whose optimizer keeps x87 excess precision (32-bit x86 without SSE2 math) fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "tool/presentation/result_texts.h"

namespace carvisk::tool {
namespace {

// Hundredths of a ratio as the other two models would compute them; volatile keeps every double
// step a double, whatever the target's floating-point unit.
std::int64_t PureDoubleLife(double lifeMonitor) {
    volatile double remaining = 100.0 - lifeMonitor;
    volatile double scaled = remaining * 100.0;
    return static_cast<std::int64_t>(std::trunc(scaled));
}
std::int64_t PureExtendedLife(double lifeMonitor) {
    return static_cast<std::int64_t>(std::trunc((100.0L - lifeMonitor) * 100.0L));
}
std::int64_t PureDoubleBlocks(std::uint32_t physical, std::uint32_t bad) {
    volatile double percent = static_cast<double>(physical - bad) * 100.0 / physical;
    volatile double scaled = percent * 100.0;
    return static_cast<std::int64_t>(std::trunc(scaled));
}
std::int64_t PureExtendedBlocks(std::uint32_t physical, std::uint32_t bad) {
    const long double percent = static_cast<long double>(physical - bad) * 100.0L / physical;
    return static_cast<std::int64_t>(std::trunc(percent * 100.0L));
}

TEST(RatioArithmetic, ExtendedLongDoubleIsAvailable) {
    // The discriminating cases need x87 extended precision for long double, as every x86 target has.
    EXPECT_EQ(std::numeric_limits<long double>::digits, 64);
}

struct LifeRatioCase {
    double lifeMonitor;
    std::int64_t hundredths;  // the written arithmetic
    const wchar_t* text;
    bool doubleDiffers, extendedDiffers;
};

TEST(RatioArithmetic, EnduranceLifeRatioRoundsTheDifferenceToDoubleOnly) {
    const LifeRatioCase cases[] = {
        {0.01, 9998, L"99.98%", true, true},
        {0.07, 9993, L"99.93%", false, true},
        {0.14, 9985, L"99.85%", true, false},
    };
    for (const LifeRatioCase& c : cases) {
        SCOPED_TRACE(c.lifeMonitor);
        EXPECT_EQ(EnduranceLifeRatioText(c.lifeMonitor), c.text);
        EXPECT_EQ(EnduranceLifeRatio(c.lifeMonitor), static_cast<double>(c.hundredths * 0.01L));
        // The case separates the models it claims to.
        EXPECT_EQ(PureDoubleLife(c.lifeMonitor) != c.hundredths, c.doubleDiffers);
        EXPECT_EQ(PureExtendedLife(c.lifeMonitor) != c.hundredths, c.extendedDiffers);
    }
}

struct BlockRatioCase {
    std::uint32_t physical, bad;
    std::int64_t hundredths;
    const wchar_t* text;
    bool doubleDiffers, extendedDiffers;
};

TEST(RatioArithmetic, GoodBlockRatioRoundsTheQuotientToDoubleOnly) {
    const BlockRatioCase cases[] = {
        {125, 3, 9759, L"97.59%", true, true},
        {125, 23, 8159, L"81.59%", false, true},
        {625, 128, 7951, L"79.51%", true, false},
    };
    for (const BlockRatioCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.physical) + " blocks, " + std::to_string(c.bad) + " bad");
        EXPECT_EQ(GoodBlockRatioText(c.physical, c.bad), c.text);
        EXPECT_EQ(GoodBlockRatio(c.physical, c.bad), static_cast<double>(c.hundredths * 0.01L));
        EXPECT_EQ(PureDoubleBlocks(c.physical, c.bad) != c.hundredths, c.doubleDiffers);
        EXPECT_EQ(PureExtendedBlocks(c.physical, c.bad) != c.hundredths, c.extendedDiffers);
    }
}

}  // namespace
}  // namespace carvisk::tool
