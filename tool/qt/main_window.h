// TMainForm: the single fixed-size window of Tessaly. The drive menu, the three image buttons, the
// ten result rows; detection and reading run on threads and report back on the main thread.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/drive_info.h"
#include "platform/platform.h"
#include "tool/core/result_texts.h"
#include "tool/core/settings.h"
#include "tool/core/smart_library.h"
#include "tool/core/smart_thread.h"
#include "tool/core/tool_folders.h"

class QActionGroup;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace carvisk::tool {

class CDriveDetectThread;
class Dialogs;
class ImageButton;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 680;
    static constexpr int kClientHeight = 708;

    // `config` has been read (its failure ends the start-up before a window exists). The window reads
    // ui.ini, clears the rows, takes its caption and starts a detection (FormCreate).
    TMainForm(platform::Backend& backend, std::wstring programFolder, const ToolConfig& config, LibraryLoader loader,
              Dialogs& dialogs, QWidget* parent = nullptr);
    // Waits for a running detection and reading, then writes ui.ini.
    ~TMainForm() override;

    // The handlers, public so that tests and the command line can press the buttons.
    void RefreshBtnClick();
    void GetSmartInfoBtnClick();
    void SaveSmartInfoBtnClick();
    void SelectDrive(int index);
    void ShowDetails();

    bool DetectionRunning() const;
    bool ReadingRunning() const;
    int SelectedDriveIndex() const { return selectedDriveIndex_; }
    bool HasReading() const { return hasReading_; }
    const ResultTexts& ShownResults() const { return shown_; }
    const CSmartThread* LastReading() const { return lastReading_.get(); }
    QString DriveButtonCaption() const;
    QStringList DriveMenuCaptions() const;
    QLabel* ValueLabel(ResultRow row) const { return values_[static_cast<int>(row)]; }
    ImageButton* DetectButton() const { return detectButton_; }
    ImageButton* GetInfoButton() const { return getInfoButton_; }
    ImageButton* SaveButton() const { return saveButton_; }
    QPushButton* DetailsButton() const { return detailsButton_; }
    HealthVerdict Verdict() const { return verdict_; }

    // Signals are named as Qt names its own.
signals:
    void detectionFinished();  // NOLINT(readability-identifier-naming)
    void readingFinished();    // NOLINT(readability-identifier-naming)

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void AddDriveMessage(const std::wstring& caption, bool preferred);
    void OnDetectionFinished();
    void OnReadingFinished(unsigned serial);
    void CompletePendingReading();
    void ClearResults();
    void FillResults(const CSmartThread& reading);
    void ShowErrorDialog(std::int32_t code, const std::wstring& message);
    void WaitForDetection();
    void StopThreads();

    platform::Backend& backend_;
    std::wstring programFolder_;
    ToolFolders folders_;  // where ui.ini, the raw cache and reports go
    ToolConfig config_;
    UiSettings ui_;
    LibraryLoader loader_;
    Dialogs& dialogs_;

    std::vector<std::wstring> driveNames_;
    std::vector<CDriveInfo> driveRecords_;
    int selectedDriveIndex_ = 0;
    int preferredDriveIndex_ = -1;
    std::unique_ptr<CDriveDetectThread> detectThread_;
    bool detectionPending_ = false;
    bool readingAskedDuringDetection_ = false;
    std::unique_ptr<CSmartThread> lastReading_;
    unsigned readingSerial_ = 0;
    bool readingCompleted_ = true;
    bool hasReading_ = false;
    ResultTexts shown_;
    HealthVerdict verdict_ = HealthVerdict::Good;
    bool stopped_ = false;

    QGroupBox* deviceGroupBox_ = nullptr;
    QToolButton* driveButton_ = nullptr;
    QMenu* driveMenu_ = nullptr;
    QActionGroup* driveGroup_ = nullptr;
    ImageButton* detectButton_ = nullptr;
    ImageButton* getInfoButton_ = nullptr;
    ImageButton* saveButton_ = nullptr;
    QPushButton* detailsButton_ = nullptr;
    std::array<QLabel*, kResultRowCount> values_{};
};

}  // namespace carvisk::tool
