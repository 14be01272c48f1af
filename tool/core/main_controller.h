// The main window's behaviour, once for every window: what Detect, Get Info, Save, the drive menu and
// closing do in each state, the drive list, the rows, their health colour, the dialogs, the settings
// and the folders. A window is a MainView plus a DialogService and hands every click to this class;
// the detection and the readings run through a WorkerPort. Everything here runs on the window's
// thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/drive_info.h"
#include "common/error.h"
#include "common/health_verdict.h"
#include "platform/platform.h"
#include "tool/core/chart_model.h"
#include "tool/core/dialogs.h"
#include "tool/core/history_chart.h"
#include "tool/core/main_view.h"
#include "tool/core/reading_report.h"
#include "tool/core/settings.h"
#include "tool/core/smart_library.h"
#include "tool/core/smart_thread.h"
#include "tool/core/tool_folders.h"
#include "tool/core/worker_port.h"
#include "tool/presentation/result_texts.h"

namespace carvisk::tool {

struct ControllerSetup {
    platform::Backend& backend;
    ToolConfig config;    // `config`, already read: its failure ends the start-up before a window exists
    ToolFolders folders;  // ui.ini, the raw cache, the first folder of the save dialog
    LibraryLoader loader;
};

class CMainController {
public:
    CMainController(ControllerSetup setup, MainView& view, DialogService& dialogs, WorkerPort& workers);
    // Closes when the window did not.
    ~CMainController();
    CMainController(const CMainController&) = delete;
    CMainController& operator=(const CMainController&) = delete;

    // The window exists: read ui.ini, clear the rows, set the caption, start a detection.
    void Start();
    // The user's actions.
    void DetectClicked();
    void GetInfoClicked();
    void SaveClicked();
    void DriveChosen(int index);
    // The window closes: waits for the reading and the detection (answering its drive messages),
    // then writes ui.ini. Nothing reaches the view afterwards.
    void Close();
    // One detected drive (message 1225): its menu caption, and whether it is the preferred one.
    void DriveFound(const std::wstring& caption, bool preferred);
    // Read once the running detection completes: the drive at `driveIndex`, else (-1) the selected one
    // (the unattended runs). An index the menu does not list reads nothing: the error is shown, kept
    // as StartFailure(), and the view hears ReadingCompleted.
    void ReadAfterDetection(int driveIndex = -1) {
        readAsked_ = true;
        readDrive_ = driveIndex;
    }
    const std::wstring& StartFailure() const { return startFailure_; }

    bool DetectionRunning() const { return detecting_; }
    bool ReadingRunning() const { return reading_; }
    int SelectedDriveIndex() const { return selected_; }
    const std::vector<std::wstring>& DriveMenu() const { return menu_; }
    const std::wstring& DriveButtonCaption() const { return buttonCaption_; }
    const std::wstring& Caption() const { return caption_; }
    bool HasReading() const { return shown_.has_value() && shown_->rows.has_value(); }
    const ResultTexts& Rows() const { return rows_; }
    EnduranceBand Band() const { return band_; }
    // The health verdict shown below the rows (empty without a successful reading).
    const std::wstring& Verdict() const { return verdict_; }
    EnduranceBand VerdictBand() const { return verdictBand_; }
    const CSmartThread* LastReading() const { return lastReading_.get(); }
    // The details view of the shown reading (empty when no successful reading is shown).
    std::vector<ChartModel> Details() const;
    std::wstring DetailsTitle() const;
    // The command line's history folder (--history DIR); empty: no history chart.
    void UseHistoryFolder(std::wstring folder) { historyFolder_ = std::move(folder); }
    // The details view's history chart of the card shown: none without a history folder or without a
    // successful reading shown.
    std::optional<HistoryChartModel> HistoryChart() const;

private:
    void StartDetection();
    void DetectionFinished(unsigned serial);
    void SelectDrive(int index);
    void ReadingFinished(unsigned serial);
    void CompleteRunningReading();
    void ShowRows(const ResultTexts& rows, EnduranceBand band, const HealthVerdict& verdict);
    void ClearRows();
    void ShowError(std::int32_t code, const std::wstring& message);
    void SaveReport(const ShownReading& shown);
    void StartAskedReading();

    platform::Backend& backend_;
    ToolConfig config_;
    ToolFolders folders_;
    LibraryLoader loader_;
    MainView& view_;
    DialogService& dialogs_;
    std::wstring startFailure_;
    WorkerPort& workers_;
    UiSettings ui_;
    std::wstring historyFolder_;
    std::wstring caption_;

    // Filled by the detection's worker; read here only after its completion.
    std::vector<std::wstring> driveNames_;
    std::vector<CDriveInfo> driveRecords_;
    std::vector<std::wstring> menu_;
    std::wstring buttonCaption_;
    int selected_ = 0;
    int checked_ = -1;
    int preferred_ = -1;
    bool detecting_ = false;
    unsigned detectionSerial_ = 0;

    // Get Info clicked while it could not start (a detection or a save under way): starts after.
    bool readAsked_ = false;
    int readDrive_ = -1;
    bool saving_ = false;
    bool closed_ = false;

    std::unique_ptr<CSmartThread> lastReading_;
    bool reading_ = false;
    unsigned readingSerial_ = 0;
    // The reading shown, as the report prints it: taken when the reading completed, so that nothing
    // started later changes a report of it.
    std::optional<ShownReading> shown_;
    ResultTexts rows_;
    EnduranceBand band_ = EnduranceBand::Good;
    std::wstring verdict_;
    EnduranceBand verdictBand_ = EnduranceBand::Good;
};

}  // namespace carvisk::tool
