#include "tool/core/main_controller.h"

#include <utility>

#include "tool/core/drive_detection.h"
#include "tool/core/reading_report.h"
#include "tool/core/reading_verdict.h"
#include "tool/core/start_up.h"

namespace carvisk::tool {

CMainController::CMainController(ControllerSetup setup, MainView& view, DialogService& dialogs, WorkerPort& workers)
    : backend_(setup.backend),
      config_(std::move(setup.config)),
      folders_(std::move(setup.folders)),
      loader_(std::move(setup.loader)),
      view_(view),
      dialogs_(dialogs),
      workers_(workers) {}

CMainController::~CMainController() { Close(); }

void CMainController::Start() {
    ui_ = UiSettings::Load(backend_.Files(), folders_.settings);
    selected_ = ui_.selectedIndex;
    ClearRows();
    caption_ = config_.versionName;
    view_.SetCaption(caption_);
    StartDetection();
}

// ---- Detection ----

void CMainController::DetectClicked() {
    // Unavailable while a reading runs; a detection under way is not restarted.
    if (closed_ || reading_ || detecting_) return;
    StartDetection();
}

void CMainController::StartDetection() {
    workers_.Join(WorkerSlot::Detection);
    buttonCaption_.clear();
    view_.SetDriveButtonCaption(buttonCaption_);
    menu_.clear();
    checked_ = -1;
    view_.SetDriveMenu(menu_, checked_);
    driveNames_.clear();
    driveRecords_.clear();
    preferred_ = -1;
    detecting_ = true;
    const unsigned serial = ++detectionSerial_;
    workers_.Start(
        WorkerSlot::Detection,
        [this] {
            // The lists belong to this work until its completion has been handled.
            try {
                CDriveDetection detection(backend_.Volumes(), kDriveRemovable, {}, &backend_.Readers());
                detection.Execute(driveNames_, driveRecords_, [this](const std::wstring& caption, bool preferred) {
                    workers_.Send([this, &caption, preferred] { DriveFound(caption, preferred); });
                });
            } catch (...) {
                // A drive list the system cannot give: the drives found so far stay listed.
            }
        },
        [this, serial] { DetectionFinished(serial); });
}

void CMainController::DriveFound(const std::wstring& caption, bool preferred) {
    menu_.push_back(caption);
    if (preferred) preferred_ = static_cast<int>(menu_.size()) - 1;
    if (!closed_) view_.SetDriveMenu(menu_, checked_);
}

void CMainController::DetectionFinished(unsigned serial) {
    if (closed_ || !detecting_ || serial != detectionSerial_) return;
    workers_.Join(WorkerSlot::Detection);
    detecting_ = false;
    if (menu_.empty()) {
        buttonCaption_ = drive_selection::kNoDevice;
        view_.SetDriveButtonCaption(buttonCaption_);
    } else {
        const int index = drive_selection::AfterDetection(selected_, preferred_, static_cast<int>(menu_.size()));
        if (index >= 0) SelectDrive(index);
    }
    const int asked = readAsked_ ? readDrive_ : -1;
    readDrive_ = -1;
    if (asked >= static_cast<int>(menu_.size())) {
        // Reading another drive than the one asked for would answer the wrong question.
        readAsked_ = false;
        startFailure_ = NoSuchDriveText(asked, static_cast<int>(menu_.size()));
        view_.DetectionCompleted();
        dialogs_.ShowError(startFailure_);
        view_.ReadingCompleted();
        return;
    }
    if (asked >= 0) SelectDrive(asked);
    view_.DetectionCompleted();
    // A Get Info asked meanwhile starts now, unless a save is under way: that save reports the
    // reading shown, which a new reading would clear under its dialog.
    if (!saving_) StartAskedReading();
}

void CMainController::DriveChosen(int index) {
    if (closed_) return;
    SelectDrive(index);
}

void CMainController::SelectDrive(int index) {
    if (index < 0 || index >= static_cast<int>(menu_.size())) return;
    selected_ = index;
    checked_ = index;
    view_.SetDriveMenu(menu_, checked_);
    buttonCaption_ = drive_selection::ButtonCaption(menu_[static_cast<std::size_t>(index)]);
    view_.SetDriveButtonCaption(buttonCaption_);
}

// ---- Reading ----

void CMainController::StartAskedReading() {
    if (!readAsked_) return;
    readAsked_ = false;
    GetInfoClicked();
}

void CMainController::GetInfoClicked() {
    if (closed_) return;
    // The drive list belongs to a running detection, and a save reports the reading shown: the
    // reading starts once they are over.
    if (detecting_ || saving_) {
        readAsked_ = true;
        return;
    }
    // A reading under way is waited for; its completion shows before the new one starts.
    CompleteRunningReading();
    lastReading_.reset();
    shown_.reset();
    ClearRows();
    if (driveNames_.empty()) {
        ShowError(dialog_texts::kNoDriveCode, dialog_texts::kNoDrives);
        return;
    }
    if (selected_ < 0 || selected_ >= static_cast<int>(driveRecords_.size())) {
        ShowError(dialog_texts::kNoDriveCode, dialog_texts::kNoDriveSelected);
        return;
    }
    lastReading_ =
        std::make_unique<CSmartThread>(driveRecords_[static_cast<std::size_t>(selected_)], config_.FuncSel(), loader_);
    reading_ = true;
    const unsigned serial = ++readingSerial_;
    view_.EnableDetect(false);
    CSmartThread* reading = lastReading_.get();
    workers_.Start(
        WorkerSlot::Reading, [reading] { reading->Execute(); }, [this, serial] { ReadingFinished(serial); });
}

void CMainController::CompleteRunningReading() {
    if (!reading_) return;
    workers_.Join(WorkerSlot::Reading);
    ReadingFinished(readingSerial_);
}

void CMainController::ReadingFinished(unsigned serial) {
    // Delivered already by a wait, or the completion of an older reading.
    if (!reading_ || serial != readingSerial_ || lastReading_ == nullptr) return;
    workers_.Join(WorkerSlot::Reading);
    reading_ = false;
    if (closed_) return;
    view_.EnableDetect(true);
    SelectDrive(selected_);
    const CSmartThread& reading = *lastReading_;
    shown_ = ShownReadingOf(reading);
    if (!reading.Succeeded()) {
        ClearRows();
        ShowError(shown_->error.Code(), shown_->error.Message());
    } else {
        ShowRows(*shown_->rows, BandOf(EnduranceLifeRatio(reading.LifeMonitor()), ui_.health),
                 VerdictOf(reading.Values(), reading.FuncSel()));
        if (config_.rawDataEnabled) {
            try {
                MakeFolders(backend_.Files(), folders_.state);
                WriteRawCacheFile(backend_.Files(), folders_.state);
            } catch (const CError& error) {
                // The results stay shown; the user learns that the cache file is missing.
                ShowError(error.Code(), error.Message());
            }
        }
    }
    view_.ReadingCompleted();
}

void CMainController::ShowRows(const ResultTexts& rows, EnduranceBand band, const HealthVerdict& verdict) {
    rows_ = rows;
    band_ = band;
    verdict_ = VerdictText(verdict);
    verdictBand_ = VerdictBandOf(verdict.level);
    view_.SetRows(rows_, band_);
    view_.SetVerdict(verdict_, verdictBand_);
    view_.EnableDetails(true);
}

void CMainController::ClearRows() {
    rows_ = ResultTexts();
    band_ = EnduranceBand::Good;
    verdict_.clear();
    verdictBand_ = EnduranceBand::Good;
    view_.SetRows(rows_, band_);
    view_.SetVerdict(verdict_, verdictBand_);
    view_.EnableDetails(false);
}

void CMainController::ShowError(std::int32_t code, const std::wstring& message) {
    dialogs_.ShowError(ErrorDialogText(code, message));
}

std::vector<ChartModel> CMainController::Details() const {
    if (!HasReading() || lastReading_ == nullptr) return {};
    return DetailsCharts(*lastReading_);
}

std::optional<HistoryChartModel> CMainController::HistoryChart() const {
    if (historyFolder_.empty() || !HasReading() || lastReading_ == nullptr || !lastReading_->Succeeded())
        return std::nullopt;
    // The threshold the endurance value turns red at, as the CLI's forecast warns at its --life-warn.
    return MakeHistoryChart(backend_.Files(), historyFolder_, lastReading_->ProductName(), lastReading_->SerialNumber(),
                            ui_.health.criticalBelow);
}

std::wstring CMainController::DetailsTitle() const {
    return lastReading_ != nullptr ? tool::DetailsTitle(*lastReading_) : std::wstring();
}

// ---- Report ----

void CMainController::SaveClicked() {
    if (closed_ || saving_) return;
    if (lastReading_ == nullptr) {
        dialogs_.ShowInformation(dialog_texts::kNotLoaded);
        return;
    }
    // The report is of the reading shown: one still running is waited for and shown first.
    CompleteRunningReading();
    if (!shown_) return;
    saving_ = true;
    const ShownReading shown = *shown_;
    SaveReport(shown);
    saving_ = false;
    if (!detecting_ && !closed_) StartAskedReading();
}

void CMainController::SaveReport(const ShownReading& shown) {
    const std::optional<std::wstring> chosen = dialogs_.AskSaveFileName(
        dialog_texts::kSaveTitle, folders_.reports, ProposedReportFileName(platform::CurrentLocalTime()));
    if (!chosen) {
        dialogs_.ShowInformation(dialog_texts::kNotSaved);
        return;
    }
    const std::wstring path = WithReportExtension(*chosen);
    const std::wstring text = ReportText(caption_, platform::CurrentLocalTime(), shown);
    try {
        WriteReportFile(backend_.Files(), path, text);
    } catch (const CError& error) {
        dialogs_.ShowError(ErrorDialogText(error.Code(), error.Message()));
        return;
    }
    dialogs_.ShowInformation(dialog_texts::kSaveDone);
}

// ---- Closing ----

void CMainController::Close() {
    if (closed_) return;
    closed_ = true;
    readAsked_ = false;
    if (reading_) workers_.Join(WorkerSlot::Reading);
    reading_ = false;
    workers_.Join(WorkerSlot::Detection);
    detecting_ = false;
    try {
        ui_.selectedIndex = selected_;
        MakeFolders(backend_.Files(), folders_.settings);
        ui_.Save(backend_.Files(), folders_.settings);
    } catch (const CError&) {
        // A settings file that cannot be written costs the selection, nothing else.
    }
}

}  // namespace carvisk::tool
