// TMainForm: the single fixed-size window of Tessaly in Qt. A view over the core's CMainController:
// it builds the widgets from the core's layout tables, shows what the controller tells it and hands
// it every click. Work runs on the controller's threads; their calls come back through Qt's queue.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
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

class QActionGroup;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace carvisk::tool {

class ImageButton;

class TMainForm : public QWidget, public MainView {
    Q_OBJECT
public:
    // `config` has been read (its failure ends the start-up before a window exists). The controller
    // reads ui.ini, clears the rows, sets the caption and starts a detection.
    TMainForm(platform::Backend& backend, const std::wstring& programFolder, const ToolConfig& config,
              LibraryLoader loader, DialogService& dialogs, QWidget* parent = nullptr);
    // Waits for a running detection and reading, then writes ui.ini.
    ~TMainForm() override;

    CMainController& Controller() { return *controller_; }
    const CMainController& Controller() const { return *controller_; }
    void ShowDetails();

    QString DriveButtonCaption() const;
    QStringList DriveMenuCaptions() const;
    QLabel* ValueLabel(ResultRow row) const { return values_[static_cast<int>(row)]; }
    QLabel* VerdictLabel() const { return verdict_; }
    ImageButton* DetectButton() const { return detectButton_; }
    ImageButton* GetInfoButton() const { return getInfoButton_; }
    ImageButton* SaveButton() const { return saveButton_; }
    QPushButton* DetailsButton() const { return detailsButton_; }
    // The regular layout, or the compact one where the screen's work area is too short for it.
    const window_layout::WindowLayout& Layout() const { return *layout_; }

    // MainView.
    void SetCaption(const std::wstring& caption) override;
    void SetDriveButtonCaption(const std::wstring& caption) override;
    void SetDriveMenu(const std::vector<std::wstring>& captions, int checked) override;
    void SetRows(const ResultTexts& texts, EnduranceBand band) override;
    void SetVerdict(const std::wstring& text, EnduranceBand band) override;
    void EnableDetect(bool enabled) override;
    void EnableDetails(bool enabled) override;
    void DetectionCompleted() override { emit detectionFinished(); }
    void ReadingCompleted() override { emit readingFinished(); }

    // Signals are named as Qt names its own.
signals:
    void detectionFinished();  // NOLINT(readability-identifier-naming)
    void readingFinished();    // NOLINT(readability-identifier-naming)

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();

    const window_layout::WindowLayout* layout_ = &window_layout::kRegularLayout;
    QGroupBox* deviceGroupBox_ = nullptr;
    QToolButton* driveButton_ = nullptr;
    QMenu* driveMenu_ = nullptr;
    QActionGroup* driveGroup_ = nullptr;
    ImageButton* detectButton_ = nullptr;
    ImageButton* getInfoButton_ = nullptr;
    ImageButton* saveButton_ = nullptr;
    QPushButton* detailsButton_ = nullptr;
    std::array<QLabel*, kResultRowCount> values_{};
    QLabel* verdict_ = nullptr;

    // The port outlives the controller, which joins its threads when it goes.
    ThreadWorkerPort workers_;
    std::unique_ptr<CMainController> controller_;
};

}  // namespace carvisk::tool
