// TMainForm for Windows: the fixed 680 x 708 window of Tessaly with real Win32 controls over the
// tool's core. Detection and reading run on threads of their own and report back on the window's
// thread: detection with one sent message 1225 per drive, the reading with a posted completion.
#pragma once

#include <windows.h>
// windows.h names an old 16-bit call GetFreeSpace; the platform seam has a method of that name.
#undef GetFreeSpace

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/drive_info.h"
#include "platform/platform.h"
#include "tool/core/dialogs.h"
#include "tool/core/result_texts.h"
#include "tool/core/settings.h"
#include "tool/core/smart_library.h"
#include "tool/core/smart_thread.h"
#include "tool/win32/image_button.h"
#include "tool/win32/png_picture.h"

namespace carvisk::tool::win32ui {

// Control ids: the value labels are kValueLabelId + row, top to bottom; drive menu item i has the
// command kDriveMenuCommand + i.
inline constexpr int kDetectButtonId = 1001;
inline constexpr int kGetInfoButtonId = 1002;
inline constexpr int kSaveButtonId = 1003;
inline constexpr int kDriveButtonId = 1004;
inline constexpr int kDeviceGroupBoxId = 1005;
inline constexpr int kValueLabelId = 1100;
inline constexpr int kDriveMenuCommand = 2000;
inline constexpr int kMaxDriveItems = 64;

// The detection thread's message per drive: wParam 1 for the preferred drive, lParam the caption.
inline constexpr UINT kDriveMessage = WM_USER + 201;
// Questions a driver (a test, an automation) may send to the window.
inline constexpr UINT kQueryBusyMessage = WM_APP + 20;       // kBusyDetecting | kBusyReading
inline constexpr UINT kQueryDriveMenuMessage = WM_APP + 21;  // the drive menu's HMENU
inline constexpr LRESULT kBusyDetecting = 1;
inline constexpr LRESULT kBusyReading = 2;

class TMainForm {
public:
    static constexpr int kClientWidth = 680;
    static constexpr int kClientHeight = 708;

    // `config` has been read (its failure ends the start-up before a window exists).
    TMainForm(platform::Backend& backend, std::wstring programFolder, const ToolConfig& config, LibraryLoader loader,
              DialogService& dialogs);
    // Waits for the threads a window that never closed still runs.
    ~TMainForm();
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Creates and shows the window (FormCreate: ui.ini, cleared rows, caption, first detection).
    // Null when the window cannot be created. COM must be initialised on the calling thread, which
    // then runs the message loop. The window posts WM_QUIT when it is destroyed.
    HWND Create(HINSTANCE instance, int show);
    HWND Handle() const { return hwnd_; }
    // Reads the selected drive once the first detection completes (the screenshot run).
    void ReadAfterFirstDetection() { readingAskedDuringDetection_ = true; }

private:
    struct Placed {
        HWND hwnd;
        RECT at;  // at 96 dots per inch
    };

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void LoadPictures();
    void BuildControls();
    HWND AddControl(const wchar_t* windowClass, const wchar_t* text, DWORD style, int id, int x, int y, int width,
                    int height);
    void Layout();
    int Scale(int value) const { return MulDiv(value, dpi_, 96); }
    void MakeFont();
    void Paint();
    void PaintBackground(HDC dc, HWND child);
    void MakeBackdrop();
    void DrawLabel(const DRAWITEMSTRUCT& item);
    void DrawDriveButton(const DRAWITEMSTRUCT& item);

    void RefreshBtnClick();
    void GetSmartInfoBtnClick();
    void SaveSmartInfoBtnClick();
    void DropDownDriveMenu();
    void SelectDrive(int index);
    void AddDriveMessage(const wchar_t* caption, bool preferred);
    void OnDetectionFinished();
    void OnReadingFinished(unsigned serial);
    void CompletePendingReading();
    void ClearResults();
    void FillResults(const CSmartThread& reading);
    void ShowErrorDialog(std::int32_t code, const std::wstring& message);
    bool ReadingRunning() const;
    void WaitForDetection();
    void StopThreads();
    void SaveSettings();
    std::wstring Caption() const;

    platform::Backend& backend_;
    std::wstring programFolder_;
    ToolConfig config_;
    UiSettings ui_;
    LibraryLoader loader_;
    DialogService& dialogs_;

    std::vector<std::wstring> driveNames_;
    std::vector<CDriveInfo> driveRecords_;
    int selectedDriveIndex_ = 0;
    int preferredDriveIndex_ = -1;
    std::thread detectThread_;
    std::atomic<bool> detectThreadEnded_{true};
    bool detectionPending_ = false;
    bool readingAskedDuringDetection_ = false;
    std::unique_ptr<CSmartThread> lastReading_;
    unsigned readingSerial_ = 0;
    bool readingCompleted_ = true;
    bool hasReading_ = false;
    ResultTexts shown_;
    HealthVerdict verdict_ = HealthVerdict::Good;
    bool stopped_ = false;

    HINSTANCE instance_ = nullptr;
    HWND hwnd_ = nullptr;
    UINT dpi_ = 96;
    HFONT font_ = nullptr;
    HBITMAP backdrop_ = nullptr;  // background, logo and split line at the window's size
    HMENU driveMenu_ = nullptr;
    HWND driveButton_ = nullptr;
    std::array<HWND, kResultRowCount> values_{};
    std::vector<Placed> placed_;

    CPngPicture background_;
    CPngPicture logo_;
    std::array<CPngPicture, 9> buttonPictures_;  // Get-Info, Save, Detect: On, HL, Down each
    CImageButton detectButton_;
    CImageButton getInfoButton_;
    CImageButton saveButton_;
};

}  // namespace carvisk::tool::win32ui
