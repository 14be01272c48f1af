#include "tool/presentation/result_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tool/presentation/window_layout.h"

namespace carvisk::tool {
namespace {

struct LifeCase {
    double lifeMonitor;
    const wchar_t* text;
};

TEST(ResultTexts, EnduranceLifeRatioCutsToTwoDecimals) {
    const LifeCase cases[] = {
        {0.0, L"100.00%"},    // the short "100%" belongs to the good block ratio only
        {0.031, L"99.96%"},   // 99.969 is cut, not rounded
        {0.004, L"99.99%"},   // 99.996 is cut
        {120.0, L"-20.00%"},  // used past the rating
        {50.0, L"50.00%"},   {99.999, L"0.00%"}, {100.0, L"0.00%"}, {12.345678, L"87.65%"},
    };
    for (const LifeCase& c : cases) {
        EXPECT_EQ(EnduranceLifeRatioText(c.lifeMonitor), c.text) << c.lifeMonitor;
    }
}

struct BlockCase {
    std::uint32_t physical;
    std::uint32_t bad;
    const wchar_t* text;
};

TEST(ResultTexts, GoodBlockRatioCutsAndHasAShortFullText) {
    const BlockCase cases[] = {
        {1000, 0, L"100%"},
        {1000, 1, L"99.90%"},
        {100000, 1, L"99.99%"},  // 99.999 % is never shown as 100
        {3, 1, L"66.66%"},
        {1900, 56, L"97.05%"},
        {7, 7, L"0.00%"},
        // No physical blocks, or more bad blocks than blocks: no ratio to show.
        {0, 0, L"N/A"},
        {10, 11, L"N/A"},
    };
    for (const BlockCase& c : cases) {
        EXPECT_EQ(GoodBlockRatioText(c.physical, c.bad), c.text) << c.physical << " " << c.bad;
    }
}

TEST(ResultTexts, MakerInformationNamesPseudoSlcModes) {
    EXPECT_EQ(MakerInformationText(L"BiCS4 TLC pSLC"), L"pSLC");
    EXPECT_EQ(MakerInformationText(L"BiCS3 sMLC"), L"pSLC");
    EXPECT_EQ(MakerInformationText(L"sTLC 64G"), L"pSLC");
    EXPECT_EQ(MakerInformationText(L"BiCS4 TLC"), L"");
    EXPECT_EQ(MakerInformationText(L"PSLC smlc"), L"");  // case-sensitive
    EXPECT_EQ(MakerInformationText(L""), L"");
}

TEST(ResultTexts, FirmwareVersionDropsTheModelNumber) {
    EXPECT_EQ(FirmwareVersionText(L"4730.7.1.9"), L"7.1.9");
    EXPECT_EQ(FirmwareVersionText(L"4730.2.10"), L"2.10");
    EXPECT_EQ(FirmwareVersionText(L"4730."), L"");
    EXPECT_EQ(FirmwareVersionText(L"47"), L"");
}

TEST(ResultTexts, FifteenTextsFromOneReading) {
    ResultValues v;
    v.flashType = L"BiCS4 TLC pSLC";
    v.mpVersion = L"4730.7.1.9";
    v.lifeMonitor = 1.5;
    v.totalPhysicalBlockCount = 1000;
    v.initialBadBlockCount = 40;
    v.laterBadBlockCount = 15;
    v.eccCapacity = 200;
    v.powerCycleCount = 418;
    v.abnormalShutdownCount = 2;
    v.averageEraseCount = 140;
    v.maxEraseCount = 201;
    v.totalEraseCount = 4000000000u;
    v.peCycleCount = 0x80000000u;  // counts from 2^31 on stay positive
    const ResultTexts t = MakeResultTexts(v);
    const ResultTexts expected = {
        L"BiCS4 TLC pSLC", L"7.1.9",      L"pSLC", L"98.50%", L"94.50%", L"200", L"418", L"2", L"140", L"201",
        L"4000000000",     L"2147483648", L"55",   L"40",     L"15"};
    EXPECT_EQ(t, expected);
}

TEST(ResultTexts, EnduranceBandFollowsTheLimits) {
    const EnduranceBandLimits defaults;
    EXPECT_EQ(BandOf(100.0, defaults), EnduranceBand::Good);
    EXPECT_EQ(BandOf(50.0, defaults), EnduranceBand::Good);
    EXPECT_EQ(BandOf(49.99, defaults), EnduranceBand::Worn);
    EXPECT_EQ(BandOf(10.0, defaults), EnduranceBand::Worn);
    EXPECT_EQ(BandOf(9.99, defaults), EnduranceBand::Critical);
    EXPECT_EQ(BandOf(-20.0, defaults), EnduranceBand::Critical);
    EXPECT_EQ(BandOf(60.0, EnduranceBandLimits{30.0, 70.0}), EnduranceBand::Worn);
}

// Both windows and the details view on a small screen (1024 x 600, a panel on top) and a large one:
// never above or left of the work area, where the caption and the first controls would be lost.
TEST(WindowPlace, CentredWhenItFitsElseAgainstTheWorkAreasEdge) {
    struct Case {
        const char* what;
        window_layout::Box work;
        int width, height;
        int x, y;
    };
    const Case cases[] = {
        {"fits", {0, 0, 1920, 1080}, 696, 747, 612, 166},
        {"fits below a panel", {0, 32, 1280, 768}, 696, 600, 292, 116},
        {"taller than the work area", {0, 0, 1024, 600}, 696, 747, 164, 0},
        {"taller, below a panel", {0, 27, 1024, 573}, 836, 799, 94, 27},
        {"wider and taller, on a second screen", {1920, 0, 800, 600}, 836, 799, 1920, 0},
    };
    for (const Case& c : cases) {
        const window_layout::Box at = window_layout::PlaceInWorkArea(c.work, c.width, c.height);
        EXPECT_EQ(at.x, c.x) << c.what;
        EXPECT_EQ(at.y, c.y) << c.what;
        EXPECT_EQ(at.width, c.width) << c.what;
        EXPECT_EQ(at.height, c.height) << c.what;
    }
}

// Both layouts: every control inside the window, and no two overlapping (a button over a row would
// hide a value; one below the window would be out of reach).
TEST(WindowLayouts, EveryControlInsideTheWindowAndNoneOverOther) {
    using window_layout::Box;
    for (const window_layout::WindowLayout* layout : {&window_layout::kRegularLayout, &window_layout::kCompactLayout}) {
        SCOPED_TRACE(layout->clientHeight);
        std::vector<std::pair<std::string, Box>> boxes = {
            {"logo", window_layout::kLogo},
            {"drive group", window_layout::kDriveGroup},
            {"verdict", layout->verdict},
            {"details", layout->detailsButton},
        };
        for (const window_layout::ImageButtonLayout& button : layout->imageButtons) {
            boxes.emplace_back(
                "image button " + std::to_string(static_cast<int>(button.kind)),
                Box{button.x, button.y, window_layout::kImageButtonWidth, window_layout::kImageButtonHeight});
        }
        const int lastLine = window_layout::kRowLineCount - 1;
        boxes.emplace_back("rows", Box{window_layout::kNumberedX, layout->RowY(0),
                                       window_layout::kClientWidth - window_layout::kNumberedX - 20,
                                       layout->RowY(lastLine) + layout->rowHeight - layout->RowY(0)});
        // Lines never overlap and keep room for the row font.
        for (int line = 1; line <= lastLine; ++line) {
            EXPECT_GE(layout->RowY(line) - layout->RowY(line - 1), layout->rowHeight);
        }
        EXPECT_GE(layout->rowHeight, window_layout::kFontPixels + 4);
        EXPECT_GT(layout->RowY(0), window_layout::kSplitLine.y);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const auto& [name, box] = boxes[i];
            EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.width <= window_layout::kClientWidth &&
                        box.y + box.height <= layout->clientHeight)
                << name << " outside the window";
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const Box& other = boxes[j].second;
                const bool apart = box.x + box.width <= other.x || other.x + other.width <= box.x ||
                                   box.y + box.height <= other.y || other.y + other.height <= box.y;
                EXPECT_TRUE(apart) << name << " over " << boxes[j].first;
            }
        }
    }
}

// The regular layout wherever the window with its frame fits the work area's height; else the
// compact one, which fits 1024 x 600 with a 40-pixel task bar and a 31-pixel caption.
TEST(WindowLayouts, TheCompactOneOnlyWhereTheRegularOneDoesNotFit) {
    struct Case {
        int workHeight, frameHeight;
        const window_layout::WindowLayout* expected;
    };
    const Case cases[] = {
        {1040, 39, &window_layout::kRegularLayout}, {747, 39, &window_layout::kRegularLayout},
        {746, 39, &window_layout::kCompactLayout},  {600, 0, &window_layout::kCompactLayout},
        {560, 31, &window_layout::kCompactLayout},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(&window_layout::LayoutForWorkArea(c.workHeight, c.frameHeight), c.expected) << c.workHeight;
    }
    EXPECT_LE(window_layout::kCompactLayout.clientHeight + 31, 560);
}

}  // namespace
}  // namespace carvisk::tool
