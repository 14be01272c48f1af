// What both windows draw, in one place: the result rows with their captions and positions, the
// pictures and where the image buttons stand, and the fixed texts of the window.
#pragma once

#include <cstdint>

#include "tool/presentation/result_texts.h"

namespace carvisk::tool::window_layout {

inline constexpr int kClientWidth = 680;

// One line of the result area: its caption, the caption's x, and the value shown on that line (a
// caption alone, such as "Erase Count:", has none).
struct RowLine {
    const wchar_t* caption;
    int x;
    int value;  // index into ResultTexts, or -1
};
inline constexpr int kNumberedX = 21;
inline constexpr int kSubRowX = 145;
inline constexpr int kColonX = 266;
inline constexpr int kValueX = 284;
inline constexpr int kValueWidth = kClientWidth - kValueX - 20;
inline constexpr int kFontPixels = 15;
// The rows' font: the first of these that is installed (narrow faces, so that the longest caption
// fits its 240 pixels), else the system's sans serif in its condensed cut.
inline constexpr const wchar_t* kFontFamilies[] = {L"Dubai", L"Segoe UI", L"DejaVu Sans Condensed", L"Arial Narrow"};

inline constexpr RowLine kRowLines[] = {
    {L"  1.    Flash Type", kNumberedX, 0},
    {L"  2.    FW Version", kNumberedX, 1},
    {L"  3.    Maker Information", kNumberedX, 2},
    {L"  4.    Endurance Life Ratio", kNumberedX, 3},
    {L"  5.    Good Block Ratio", kNumberedX, 4},
    {L"  6.    FW ECC BIT Setting", kNumberedX, 5},
    {L"  7.    Total Power Up Count", kNumberedX, 6},
    {L"  8.    Abnormal Power On Count ", kNumberedX, 7},
    {L"  9.    Erase Count:", kNumberedX, -1},
    {L"Average", kSubRowX, 8},
    {L"Maximum", kSubRowX, 9},
    {L"Total Number", kSubRowX, 10},
    {L"Erase Endurance", kSubRowX, 11},
    {L"10.    Scan Bad Block", kNumberedX, 12},
    {L"Early Bad", kSubRowX, 13},
    {L"Later Bad", kSubRowX, 14},
};
inline constexpr int kRowLineCount = static_cast<int>(sizeof kRowLines / sizeof kRowLines[0]);

// The caption's width: up to the colon, with a small gap.
inline constexpr int CaptionWidth(const RowLine& row) { return kColonX - row.x - 4; }

// Fixed rectangles of the window (client pixels at 96 dots per inch).
struct Box {
    int x, y, width, height;
};
inline constexpr Box kLogo{20, 14, 260, 60};
inline constexpr Box kDriveGroup{20, 78, 430, 62};
inline constexpr Box kDriveButton{32, 102, 406, 28};  // in the window, inside the group box
inline constexpr Box kSplitLine{20, 152, 640, 1};

inline constexpr const wchar_t* kDriveGroupCaption = L" Drive ";
inline constexpr const wchar_t* kDetailsButtonCaption = L"Details...";

// The pictures, by the name each window finds them under (Qt: ":/images/<name>.png"; Windows: the
// resource of that name).
enum class Picture {
    GetInfoOn,
    GetInfoHover,
    GetInfoDown,
    SaveOn,
    SaveHover,
    SaveDown,
    DetectOn,
    DetectHover,
    DetectDown,
    Logo,
    Background,
};
inline constexpr int kPictureCount = 11;
inline constexpr const wchar_t* kPictureNames[kPictureCount] = {
    L"PngGetInfoOn", L"PngGetInfoHL", L"PngGetInfoDown", L"PngSaveOn", L"PngSaveHL",  L"PngSaveDown",
    L"PngDetectOn",  L"PngDetectHL",  L"PngDetectDown",  L"Logo",      L"Background",
};
inline constexpr const wchar_t* PictureName(Picture picture) { return kPictureNames[static_cast<int>(picture)]; }

// The three image buttons: where they stand and which picture they show initially and on mouse
// leave, on mouse enter, on mouse down and on mouse up.
enum class ImageButtonKind { Detect, GetInfo, Save };
struct ImageButtonLayout {
    ImageButtonKind kind;
    int x, y;
    Picture normal, hover, down, released;
};
inline constexpr int kImageButtonCount = 3;
// The size of the image buttons' pictures: a button is as large as its picture.
inline constexpr int kImageButtonWidth = 180;
inline constexpr int kImageButtonHeight = 52;

// What moves between the window's two layouts: its height, the rows' pitch, and what stands below
// the rows. Everything above the split line and every x stays the same.
struct WindowLayout {
    int clientHeight;
    int firstRowY;
    double rowPitch;
    int rowHeight;
    // The health verdict's text below the last row: not a row (no caption, no line of the report).
    Box verdict;
    Box detailsButton;
    ImageButtonLayout imageButtons[kImageButtonCount];  // Detect, Get Info, Save

    // The top of line `line`.
    int RowY(int line) const;
    const ImageButtonLayout& ImageButtonOf(ImageButtonKind kind) const;
};

inline constexpr ImageButtonLayout kDetectButton{
    ImageButtonKind::Detect, 478, 88, Picture::DetectOn, Picture::DetectHover, Picture::DetectDown,
    Picture::DetectHover};
constexpr ImageButtonLayout GetInfoButtonAt(int x, int y) {
    return {ImageButtonKind::GetInfo, x, y, Picture::GetInfoOn, Picture::GetInfoHover, Picture::GetInfoDown,
            Picture::GetInfoHover};
}
constexpr ImageButtonLayout SaveButtonAt(int x, int y) {
    return {ImageButtonKind::Save, x, y, Picture::SaveOn, Picture::SaveHover, Picture::SaveDown, Picture::SaveOn};
}

// The window as designed: 680 x 708, lines 26 and 27 pixels apart from y = 165, Get Info and Save
// side by side below the verdict.
inline constexpr WindowLayout kRegularLayout{
    708,
    165,
    26.5,
    24,
    {kNumberedX, 592, kClientWidth - kNumberedX - 20, 24},
    {566, 676, 94, 24},
    {kDetectButton, GetInfoButtonAt(140, 626), SaveButtonAt(360, 626)},
};
// For screens too short for it (1024 x 600 netbooks): Get Info and Save beside the logo, above
// Detect, and the lines 19 pixels apart, so that the window with its caption fits 560 pixels.
inline constexpr WindowLayout kCompactLayout{
    528,
    160,
    19.0,
    19,
    {kNumberedX, 468, kClientWidth - kNumberedX - 20, 19},
    {566, 494, 94, 24},
    {kDetectButton, GetInfoButtonAt(290, 18), SaveButtonAt(478, 18)},
};

// The regular layout when the window, `frameHeight` pixels taller than its client area, fits a work
// area `workAreaHeight` pixels high, else the compact one.
const WindowLayout& LayoutForWorkArea(int workAreaHeight, int frameHeight);

// Where a window of `width` x `height` (with its frame) goes on a screen whose work area (without
// panels and task bars) is `workArea`: centred on it when it fits, else against its top or left edge,
// so that the caption and the controls at the top stay reachable. A window keeps its fixed size.
Box PlaceInWorkArea(const Box& workArea, int width, int height);

// The colour of the endurance value for each health band; Good keeps the window's text colour.
struct Rgb {
    std::uint8_t red, green, blue;
};
inline constexpr Rgb kTextColour{0x20, 0x20, 0x20};
Rgb EnduranceColour(EnduranceBand band);

}  // namespace carvisk::tool::window_layout
