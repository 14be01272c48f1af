#include "tool/qt/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <cmath>
#include <utility>

#include "common/error.h"
#include "tool/core/drive_detection.h"
#include "tool/core/reading_values.h"
#include "tool/core/report.h"
#include "tool/core/tool_folders.h"
#include "tool/qt/details_dialog.h"
#include "tool/qt/detect_thread.h"
#include "tool/qt/dialogs.h"
#include "tool/qt/image_button.h"

// The pictures live in a static library: their registration must be asked for by name.
static void InitPictures() { Q_INIT_RESOURCE(tessaly); }

namespace carvisk::tool {

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
std::wstring W(const QString& text) { return text.toStdWString(); }

// The rows: caption, x of the caption, and the value label on that line (-1: a caption alone).
struct RowLine {
    const char* caption;
    int x;
    int value;
};
constexpr int kNumberedX = 21;
constexpr int kSubRowX = 145;
constexpr int kColonX = 266;
constexpr int kValueX = 284;
constexpr int kFirstRowY = 165;
constexpr double kRowPitch = 26.5;  // rows alternate 26 and 27 pixels apart
constexpr int kRowHeight = 24;

constexpr RowLine kRowLines[] = {
    {"  1.    Flash Type", kNumberedX, 0},
    {"  2.    FW Version", kNumberedX, 1},
    {"  3.    Maker Information", kNumberedX, 2},
    {"  4.    Endurance Life Ratio", kNumberedX, 3},
    {"  5.    Good Block Ratio", kNumberedX, 4},
    {"  6.    FW ECC BIT Setting", kNumberedX, 5},
    {"  7.    Total Power Up Count", kNumberedX, 6},
    {"  8.    Abnormal Power On Count ", kNumberedX, 7},
    {"  9.    Erase Count:", kNumberedX, -1},
    {"Average", kSubRowX, 8},
    {"Maximum", kSubRowX, 9},
    {"Total Number", kSubRowX, 10},
    {"Erase Endurance", kSubRowX, 11},
    {"10.    Scan Bad Block", kNumberedX, 12},
    {"Early Bad", kSubRowX, 13},
    {"Later Bad", kSubRowX, 14},
};

// "Dubai" at 15 pixels where installed, else the platform's sans serif.
QFont RowFont() {
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("Dubai"))) {
        font.setFamily(QStringLiteral("Dubai"));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
        // Dubai is a narrow face; the condensed cut of the sans serif keeps the captions inside
        // the 120 pixels the rows give them.
        font.setStretch(QFont::Condensed);
    }
    font.setPixelSize(15);
    return font;
}

ImageButtonPictures Pictures(const char* name, bool releaseShowsHover) {
    const QString base = QStringLiteral(":/images/Png") + QLatin1String(name);
    ImageButtonPictures p;
    p.normal = QPixmap(base + QStringLiteral("On.png"));
    p.hover = QPixmap(base + QStringLiteral("HL.png"));
    p.down = QPixmap(base + QStringLiteral("Down.png"));
    p.released = releaseShowsHover ? p.hover : p.normal;
    return p;
}

}  // namespace

TMainForm::TMainForm(platform::Backend& backend, std::wstring programFolder, const ToolConfig& config,
                     LibraryLoader loader, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      backend_(backend),
      programFolder_(std::move(programFolder)),
      folders_(SystemToolFolders(programFolder_)),
      config_(config),
      loader_(std::move(loader)),
      dialogs_(dialogs) {
    InitPictures();
    BuildControls();
    // FormCreate.
    ui_ = UiSettings::Load(backend_.Files(), folders_.settings);
    selectedDriveIndex_ = ui_.selectedIndex;
    deviceGroupBox_->setTitle(QStringLiteral(" Drive "));
    ClearResults();
    setWindowTitle(Q(config_.versionName));
    RefreshBtnClick();
}

TMainForm::~TMainForm() {
    StopThreads();
    try {
        ui_.selectedIndex = selectedDriveIndex_;
        MakeFolders(backend_.Files(), folders_.settings);
        ui_.Save(backend_.Files(), folders_.settings);
    } catch (const CError&) {
        // A settings file that cannot be written costs the selection, nothing else.
    }
}

void TMainForm::BuildControls() {
    setFixedSize(kClientWidth, kClientHeight);
    setWindowOpacity(1.0);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    auto* background = new QLabel(this);
    background->setPixmap(QPixmap(QStringLiteral(":/images/Background.png")));
    background->setGeometry(0, 0, kClientWidth, kClientHeight);

    auto* logo = new QLabel(this);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/Logo.png")));
    logo->setGeometry(20, 14, 260, 60);

    const QFont font = RowFont();

    deviceGroupBox_ = new QGroupBox(this);
    deviceGroupBox_->setGeometry(20, 78, 430, 62);
    deviceGroupBox_->setFont(font);
    driveButton_ = new QToolButton(deviceGroupBox_);
    driveButton_->setGeometry(12, 24, 406, 28);
    driveButton_->setPopupMode(QToolButton::InstantPopup);
    driveButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    driveButton_->setFont(font);
    driveMenu_ = new QMenu(driveButton_);
    driveButton_->setMenu(driveMenu_);
    driveGroup_ = new QActionGroup(this);
    driveGroup_->setExclusive(true);

    detectButton_ = new ImageButton(Pictures("Detect", true), this);
    detectButton_->move(478, 88);
    connect(detectButton_, &ImageButton::clicked, this, &TMainForm::RefreshBtnClick);

    auto* splitLine = new QFrame(this);
    splitLine->setGeometry(20, 152, 640, 1);
    splitLine->setStyleSheet(QStringLiteral("background-color: silver;"));

    int line = 0;
    for (const RowLine& row : kRowLines) {
        const int y = kFirstRowY + static_cast<int>(std::lround(line * kRowPitch));
        auto* caption = new QLabel(QString::fromLatin1(row.caption), this);
        caption->setFont(font);
        caption->setGeometry(row.x, y, kColonX - row.x - 4, kRowHeight);
        if (row.value >= 0) {
            auto* colon = new QLabel(QStringLiteral(":"), this);
            colon->setFont(font);
            colon->setGeometry(kColonX, y, 10, kRowHeight);
            auto* value = new QLabel(this);
            value->setFont(font);
            value->setGeometry(kValueX, y, kClientWidth - kValueX - 20, kRowHeight);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            values_[static_cast<std::size_t>(row.value)] = value;
        }
        ++line;
    }

    getInfoButton_ = new ImageButton(Pictures("GetInfo", true), this);
    getInfoButton_->move(140, 626);
    connect(getInfoButton_, &ImageButton::clicked, this, &TMainForm::GetSmartInfoBtnClick);
    saveButton_ = new ImageButton(Pictures("Save", false), this);
    saveButton_->move(360, 626);
    connect(saveButton_, &ImageButton::clicked, this, &TMainForm::SaveSmartInfoBtnClick);

    // Outside the ten rows: the histograms of the last reading.
    detailsButton_ = new QPushButton(QStringLiteral("Details..."), this);
    detailsButton_->setGeometry(566, 676, 94, 24);
    detailsButton_->setEnabled(false);
    connect(detailsButton_, &QPushButton::clicked, this, &TMainForm::ShowDetails);

    // Values, drive captions and labels come from cards and file systems: plain text, never markup
    // (a card's "<img src=...>" or link must show as the characters it is).
    for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

// Until its completion handler has run: the thread may have ended with the handler still queued.
bool TMainForm::DetectionRunning() const { return detectionPending_; }

bool TMainForm::ReadingRunning() const { return lastReading_ != nullptr && !readingCompleted_; }

QString TMainForm::DriveButtonCaption() const { return driveButton_->text(); }

QStringList TMainForm::DriveMenuCaptions() const {
    QStringList captions;
    for (QAction* action : driveMenu_->actions()) captions << action->text();
    return captions;
}

void TMainForm::RefreshBtnClick() {
    // Detection is unavailable while a reading runs, and a detection under way is not restarted.
    if (ReadingRunning() || DetectionRunning() || stopped_) return;
    detectThread_.reset();
    driveButton_->setText(QString());
    for (QAction* action : driveMenu_->actions()) {
        driveGroup_->removeAction(action);
        delete action;
    }
    driveNames_.clear();
    driveRecords_.clear();
    preferredDriveIndex_ = -1;
    detectThread_ = std::make_unique<CDriveDetectThread>(
        backend_.Volumes(), &driveNames_, &driveRecords_, kDriveRemovable, this,
        [this](const std::wstring& caption, bool preferred) { AddDriveMessage(caption, preferred); });
    connect(detectThread_.get(), &QThread::finished, this, &TMainForm::OnDetectionFinished);
    detectionPending_ = true;
    detectThread_->start();
}

void TMainForm::AddDriveMessage(const std::wstring& caption, bool preferred) {
    QAction* action = driveMenu_->addAction(Q(caption));
    action->setCheckable(true);
    driveGroup_->addAction(action);
    const int index = static_cast<int>(driveMenu_->actions().size()) - 1;
    connect(action, &QAction::triggered, this, [this, index] { SelectDrive(index); });
    if (preferred) preferredDriveIndex_ = index;
}

void TMainForm::OnDetectionFinished() {
    if (stopped_ || detectThread_ == nullptr || sender() != detectThread_.get()) return;
    detectionPending_ = false;
    const int count = static_cast<int>(driveMenu_->actions().size());
    if (count == 0) {
        driveButton_->setText(QString::fromWCharArray(drive_selection::kNoDevice));
    } else {
        const int index = drive_selection::AfterDetection(selectedDriveIndex_, preferredDriveIndex_, count);
        if (index >= 0) SelectDrive(index);
    }
    emit detectionFinished();
    if (readingAskedDuringDetection_) {
        readingAskedDuringDetection_ = false;
        GetSmartInfoBtnClick();
    }
}

void TMainForm::SelectDrive(int index) {
    const QList<QAction*> actions = driveMenu_->actions();
    if (index < 0 || index >= actions.size()) return;
    selectedDriveIndex_ = index;
    actions[index]->setChecked(true);
    driveButton_->setText(Q(drive_selection::ButtonCaption(W(actions[index]->text()))));
}

void TMainForm::GetSmartInfoBtnClick() {
    if (stopped_) return;
    // The drive list belongs to a running detection: the reading starts once it has completed.
    if (DetectionRunning()) {
        readingAskedDuringDetection_ = true;
        return;
    }
    // A reading under way is waited for; its completion shows before the new reading starts.
    CompletePendingReading();
    lastReading_.reset();
    ClearResults();
    if (driveNames_.empty()) {
        ShowErrorDialog(0x2001, L"No available drives inserted.");
        return;
    }
    if (selectedDriveIndex_ < 0 || selectedDriveIndex_ >= static_cast<int>(driveRecords_.size())) {
        ShowErrorDialog(0x2001, L"No drive selected. Choose a drive in the drive list.");
        return;
    }
    lastReading_ = std::make_unique<CSmartThread>(driveRecords_[static_cast<std::size_t>(selectedDriveIndex_)],
                                                  config_.FuncSel(), loader_);
    const unsigned serial = ++readingSerial_;
    readingCompleted_ = false;
    detectButton_->setEnabled(false);
    lastReading_->Start([this, serial] {
        QMetaObject::invokeMethod(
            this, [this, serial] { OnReadingFinished(serial); }, Qt::QueuedConnection);
    });
}

void TMainForm::CompletePendingReading() {
    if (lastReading_ == nullptr || readingCompleted_) return;
    lastReading_->Wait();
    OnReadingFinished(readingSerial_);
}

void TMainForm::OnReadingFinished(unsigned serial) {
    // A completion that was already delivered by a wait, or that belongs to an older reading.
    if (serial != readingSerial_ || readingCompleted_ || lastReading_ == nullptr) return;
    lastReading_->Wait();
    readingCompleted_ = true;
    detectButton_->setEnabled(true);
    SelectDrive(selectedDriveIndex_);
    const CSmartThread& reading = *lastReading_;
    if (!reading.Succeeded()) {
        ClearResults();
        if (!stopped_) ShowErrorDialog(reading.LastError().Code(), reading.LastError().Message());
    } else {
        hasReading_ = true;
        FillResults(reading);
        if (config_.rawDataEnabled) {
            try {
                MakeFolders(backend_.Files(), folders_.state);
                WriteRawCacheFile(backend_.Files(), folders_.state);
            } catch (const CError& error) {
                // The results stay shown; the user learns that the cache file is missing.
                if (!stopped_) ShowErrorDialog(error.Code(), error.Message());
            }
        }
    }
    emit readingFinished();
}

void TMainForm::ClearResults() {
    for (QLabel* label : values_) label->clear();
    values_[static_cast<int>(ResultRow::EnduranceLifeRatio)]->setStyleSheet(QString());
    shown_ = ResultTexts();
    hasReading_ = false;
    verdict_ = HealthVerdict::Good;
    if (detailsButton_ != nullptr) detailsButton_->setEnabled(false);
}

void TMainForm::FillResults(const CSmartThread& reading) {
    shown_ = MakeResultTexts(ResultValuesOf(reading));
    for (int i = 0; i < kResultRowCount; ++i) values_[static_cast<std::size_t>(i)]->setText(Q(shown_[i]));
    verdict_ = VerdictOf(EnduranceLifeRatio(reading.LifeMonitor()), ui_.health);
    static const char* const kColours[] = {"", "color: #b36b00; font-weight: bold;",
                                           "color: #c0141c; font-weight: bold;"};
    values_[static_cast<int>(ResultRow::EnduranceLifeRatio)]->setStyleSheet(
        QString::fromLatin1(kColours[static_cast<int>(verdict_)]));
    detailsButton_->setEnabled(true);
}

void TMainForm::ShowErrorDialog(std::int32_t code, const std::wstring& message) {
    dialogs_.ShowError(Q(ErrorDialogText(code, message)));
}

void TMainForm::SaveSmartInfoBtnClick() {
    if (lastReading_ == nullptr) {
        dialogs_.ShowInformation(QStringLiteral("Can't save file because the SMART has not yet loaded."));
        return;
    }
    // The report reads the reading's record, which is only complete once the reading has ended.
    CompletePendingReading();
    if (lastReading_ == nullptr) return;
    const std::optional<QString> chosen =
        dialogs_.AskSaveFileName(QStringLiteral("Select Location To Save File"), Q(folders_.reports),
                                 Q(ProposedReportFileName(platform::CurrentLocalTime())));
    if (!chosen) {
        dialogs_.ShowInformation(QStringLiteral("File not saved"));
        return;
    }
    const std::wstring path = WithReportExtension(W(*chosen));
    ReportContent content;
    content.appName = W(windowTitle());
    content.time = platform::CurrentLocalTime();
    content.reading = lastReading_.get();
    content.shownResults = hasReading_ ? &shown_ : nullptr;
    try {
        WriteReportFile(backend_.Files(), path, ReportText(content));
    } catch (const CError& error) {
        ShowErrorDialog(error.Code(), error.Message());
        return;
    }
    dialogs_.ShowInformation(QStringLiteral("Save File Done!"));
}

void TMainForm::ShowDetails() {
    if (!hasReading_ || lastReading_ == nullptr) return;
    DetailsDialog dialog(*lastReading_, this);
    dialog.exec();
}

void TMainForm::WaitForDetection() {
    if (detectThread_ == nullptr) return;
    // The detection thread may be waiting for its drive message to be handled here: keep handling
    // those calls while waiting, or both threads would wait for each other.
    while (!detectThread_->wait(QDeadlineTimer(10))) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TMainForm::StopThreads() {
    if (stopped_) return;
    stopped_ = true;
    if (lastReading_ != nullptr) lastReading_->Wait();
    WaitForDetection();
    detectThread_.reset();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // FormDestroy: the threads end before the window goes.
    StopThreads();
    QWidget::closeEvent(event);
}

}  // namespace carvisk::tool
