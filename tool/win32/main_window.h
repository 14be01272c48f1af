// TMainForm for Windows: the fixed 680 x 708 window of Tessaly with real Win32 controls, a view over
// the core's CMainController. It builds its controls from the core's layout tables, shows what the
// controller tells it and hands it every click; the controller's threads reach it through a queue
// that a posted message empties on the window's thread.
#pragma once

#include <windows.h>
// windows.h names an old 16-bit call GetFreeSpace; the platform seam has a method of that name.
#undef GetFreeSpace

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tool/core/dialogs.h"
#include "tool/core/main_controller.h"
#include "tool/core/main_view.h"
#include "tool/core/settings.h"
#include "tool/core/smart_library.h"
#include "tool/core/worker_port.h"
#include "tool/presentation/result_texts.h"
#include "tool/presentation/window_layout.h"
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
inline constexpr int kDetailsButtonId = 1006;
inline constexpr int kValueLabelId = 1100;
inline constexpr int kVerdictLabelId = 1200;
inline constexpr int kDriveMenuCommand = 2000;
inline constexpr int kMaxDriveItems = 64;  // the command ids kept for drive items; 26 letters fit

// A detected drive, as a detection thread may send it: wParam 1 for the preferred drive, lParam the
// caption (valid during the call).
inline constexpr UINT kDriveMessage = WM_USER + 201;
// Questions a driver (a test, an automation) may send to the window.
inline constexpr UINT kQueryBusyMessage = WM_APP + 20;       // kBusyDetecting | kBusyReading
inline constexpr UINT kQueryDriveMenuMessage = WM_APP + 21;  // the drive menu's HMENU
inline constexpr UINT kQueryDetailsMessage = WM_APP + 22;    // the open details window, or null
inline constexpr LRESULT kBusyDetecting = 1;
inline constexpr LRESULT kBusyReading = 2;

class TMainForm : public MainView {
public:
    // `config` has been read (its failure ends the start-up before a window exists).
    TMainForm(platform::Backend& backend, const std::wstring& programFolder, const ToolConfig& config,
              LibraryLoader loader, DialogService& dialogs);
    // Waits for the threads a window that never closed still runs.
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Creates and shows the window, then the controller starts (ui.ini, cleared rows, caption, first
    // detection). Null when the window cannot be created. COM must be initialised on the calling
    // thread, which then runs the message loop. The window posts WM_QUIT when it is destroyed.
    HWND Create(HINSTANCE instance, int show);
    HWND Handle() const { return hwnd_; }
    CMainController& Controller() { return *controller_; }
    // The unattended runs: read `drive` (-1: the selected one) once the first detection completes,
    // then open the details view when `details` is set.
    void ReadAfterFirstDetection(int drive, bool details);
    // --screenshot: once that reading shows, save what the screen shows of the window (or of the
    // details view) as a PNG file and close. ExitStatus() then says whether it was saved (0) or not (1).
    void ScreenshotAfterReading(std::wstring file) { screenshot_ = std::move(file); }
    int ExitStatus() const { return exitStatus_; }

    // MainView.
    void SetCaption(const std::wstring& caption) override;
    void SetDriveButtonCaption(const std::wstring& caption) override;
    void SetDriveMenu(const std::vector<std::wstring>& captions, int checked) override;
    void SetRows(const ResultTexts& texts, EnduranceBand band) override;
    void SetVerdict(const std::wstring& text, EnduranceBand band) override;
    void EnableDetect(bool enabled) override;
    void EnableDetails(bool enabled) override;
    void ReadingCompleted() override;

private:
    struct Placed {
        HWND hwnd;
        RECT at;  // at 96 dots per inch
    };

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void LoadPictures();
    void BuildControls();
    HWND AddControl(const wchar_t* windowClass, const wchar_t* text, DWORD style, int id,
                    const window_layout::Box& box);
    void Layout();
    int Scale(int value) const { return MulDiv(value, static_cast<int>(dpi_), 96); }
    void MakeFont();
    void Paint();
    void PaintBackground(HDC dc, HWND child);
    void MakeBackdrop();
    void DrawLabel(const DRAWITEMSTRUCT& item);
    void DrawDriveButton(const DRAWITEMSTRUCT& item);
    void DropDownDriveMenu();
    void ShowDetails();
    void TakeScreenshot();
    void Post(std::function<void()> call);
    void RunPosted();

    static constexpr UINT_PTR kScreenshotTimer = 1;

    DialogService& dialogs_;
    HINSTANCE instance_ = nullptr;
    HWND hwnd_ = nullptr;
    UINT dpi_ = 96;
    // The regular layout, or the compact one where the monitor's work area is too short for it.
    const window_layout::WindowLayout* layout_ = &window_layout::kRegularLayout;
    HFONT font_ = nullptr;
    HBITMAP backdrop_ = nullptr;  // background, logo and split line at the window's size
    HMENU driveMenu_ = nullptr;
    HWND driveButton_ = nullptr;
    HWND detailsButton_ = nullptr;
    HWND details_ = nullptr;
    std::array<HWND, kResultRowCount> values_{};
    EnduranceBand band_ = EnduranceBand::Good;
    HWND verdict_ = nullptr;
    EnduranceBand verdictBand_ = EnduranceBand::Good;
    std::vector<Placed> placed_;
    bool detailsAfterReading_ = false;
    std::wstring screenshot_;
    int exitStatus_ = 0;

    std::array<CPngPicture, window_layout::kPictureCount> pictures_;
    std::array<CImageButton, window_layout::kImageButtonCount> imageButtons_;  // in the layout's order

    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    // The port outlives the controller, which joins its threads when it goes.
    ThreadWorkerPort workers_;
    std::unique_ptr<CMainController> controller_;
};

}  // namespace carvisk::tool::win32ui
