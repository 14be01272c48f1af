/*
 * Builds the main window from the layout's tables of fixed pixel positions and serves as the view
 * of a controller. Clicks and menu choices go to controller_, while the Set and Enable methods
 * only write what they are given into the widgets and decide nothing about drives or readings. The
 * order in the constructor matters: pictures are registered, then controls built, then the
 * controller made and started, since each step uses the one before. Work finished on other threads
 * comes back through the window's event queue, so widgets are touched on its own thread only.
 */
#include "tool/qt/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <utility>

#include "tool/core/tool_folders.h"
#include "tool/qt/details_dialog.h"
#include "tool/qt/image_button.h"
#include "tool/qt/qt_text.h"
#include "tool/qt/window_place.h"

// The pictures live in a static library: their registration must be asked for by name.
static void InitPictures() { Q_INIT_RESOURCE(tessaly); }

namespace carvisk::tool {

namespace {

namespace layout = window_layout;

QRect Rect(const layout::Box& box) { return {box.x, box.y, box.width, box.height}; }

// The first installed face of the layout's list, else the platform's sans serif, condensed.
QFont RowFont() {
    QFont font;
    const QStringList installed = QFontDatabase::families();
    bool found = false;
    // The list is in order of preference: the search stops at the first installed family.
    for (const wchar_t* family : layout::kFontFamilies) {
        if (installed.contains(Q(family))) {
            font.setFamily(Q(family));
            found = true;
            break;
        }
    }
    if (!found) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
        font.setStretch(QFont::Condensed);
    }
    // Set in pixels, not points, because the rows have pixel heights; a point size would grow with
    // the screen's DPI and no longer fit them.
    font.setPixelSize(layout::kFontPixels);
    return font;
}

// Loads ":/images/<name>.png" from the program's resources, so InitPictures() must have run first;
// an unknown path gives a null pixmap.
QPixmap Picture(layout::Picture picture) {
    return QPixmap(QStringLiteral(":/images/") + Q(layout::PictureName(picture)) + QStringLiteral(".png"));
}

ImageButtonPictures Pictures(const layout::ImageButtonLayout& button) {
    // The fields are filled by position, so this order must stay that of ImageButtonPictures.
    return {Picture(button.normal), Picture(button.hover), Picture(button.down), Picture(button.released)};
}

// Good keeps the window's text colour; the others are bold in their colour.
QString BandStyle(EnduranceBand band) {
    // An empty style sheet also removes the colour and bold face that an earlier reading left on
    // the label.
    if (band == EnduranceBand::Good) return {};
    const layout::Rgb c = layout::EnduranceColour(band);
    // name() writes the colour as "#rrggbb": 214, 39, 40 becomes "#d62728".
    return QStringLiteral("color: %1; font-weight: bold;").arg(QColor(c.red, c.green, c.blue).name());
}

}  // namespace

TMainForm::TMainForm(platform::Backend& backend, const std::wstring& programFolder, const ToolConfig& config,
                     LibraryLoader loader, DialogService& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      workers_([this](std::function<void()> call) {
          // May be called from a worker thread: the call is queued to this window's thread and
          // runs from its event loop. Qt discards queued calls whose receiver is destroyed, so
          // none reaches a window that is gone.
          QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
      }) {
    InitPictures();
    BuildControls();
    // The controller receives *this, so the widgets behind the Set and Enable methods must exist
    // by now.
    controller_ = std::make_unique<CMainController>(
        ControllerSetup{backend, config, SystemToolFolders(programFolder), std::move(loader)}, *this, dialogs,
        workers_);
    // Called only after controller_ is assigned, because the window's handlers reach the
    // controller through that pointer.
    controller_->Start();
}

// Covers ends without a close event, such as QApplication::exit(). After an ordinary close it is
// the second call, so Close() must bear being repeated. The child widgets still exist while this
// body runs.
TMainForm::~TMainForm() { controller_->Close(); }

// Places every control at absolute pixels, without a Qt layout. The layout variant is chosen
// first, since the window's height and the row positions come from it.
void TMainForm::BuildControls() {
    layout_ = &ChooseLayout(*this);
    const QSize size(layout::kClientWidth, layout_->clientHeight);
    setFixedSize(size);
    setWindowOpacity(1.0);
    PlaceOnScreen(*this, size);

    // Sibling widgets stack in the order they are made, so the background has to come first or it
    // would cover the controls.
    auto* background = new QLabel(this);
    background->setPixmap(Picture(layout::Picture::Background));
    background->setGeometry(0, 0, size.width(), size.height());

    auto* logo = new QLabel(this);
    logo->setPixmap(Picture(layout::Picture::Logo));
    logo->setGeometry(Rect(layout::kLogo));

    const QFont font = RowFont();

    deviceGroupBox_ = new QGroupBox(Q(layout::kDriveGroupCaption), this);
    deviceGroupBox_->setGeometry(Rect(layout::kDriveGroup));
    deviceGroupBox_->setFont(font);
    driveButton_ = new QToolButton(deviceGroupBox_);
    // The table gives window coordinates, but a child is placed relative to its parent: a button
    // at x 30 in a group at x 20 goes to 10.
    driveButton_->setGeometry(layout::kDriveButton.x - layout::kDriveGroup.x,
                              layout::kDriveButton.y - layout::kDriveGroup.y, layout::kDriveButton.width,
                              layout::kDriveButton.height);
    driveButton_->setPopupMode(QToolButton::InstantPopup);
    driveButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    driveButton_->setFont(font);
    driveMenu_ = new QMenu(driveButton_);
    driveButton_->setMenu(driveMenu_);
    driveGroup_ = new QActionGroup(this);
    // Checking one drive unchecks the one before, so SetDriveMenu() only has to check the new one.
    driveGroup_->setExclusive(true);

    const auto place = [this](layout::ImageButtonKind kind) {
        const layout::ImageButtonLayout& at = layout_->ImageButtonOf(kind);
        auto* button = new ImageButton(Pictures(at), this);
        // Only moved: ImageButton has already taken the size of its normal picture.
        button->move(at.x, at.y);
        return button;
    };
    detectButton_ = place(layout::ImageButtonKind::Detect);
    // controller_ is still null here. The lambda captures this and reads the pointer at the click,
    // when the constructor has set it.
    connect(detectButton_, &ImageButton::clicked, this, [this] { controller_->DetectClicked(); });

    auto* splitLine = new QFrame(this);
    splitLine->setGeometry(Rect(layout::kSplitLine));
    splitLine->setStyleSheet(QStringLiteral("background-color: silver;"));

    for (int line = 0; line < layout::kRowLineCount; ++line) {
        const layout::RowLine& row = layout::kRowLines[line];
        const int y = layout_->RowY(line);
        const int height = layout_->rowHeight;
        auto* caption = new QLabel(Q(row.caption), this);
        caption->setFont(font);
        caption->setGeometry(row.x, y, layout::CaptionWidth(row), height);
        // A negative value index marks a line with a caption only; it gets no colon and no value
        // label.
        if (row.value < 0) continue;
        auto* colon = new QLabel(QStringLiteral(":"), this);
        colon->setFont(font);
        colon->setGeometry(layout::kColonX, y, 10, height);
        auto* value = new QLabel(this);
        value->setFont(font);
        value->setGeometry(layout::kValueX, y, layout::kValueWidth, height);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // SetRows() writes through each entry of values_, so the table must have a line for every
        // index.
        values_[static_cast<std::size_t>(row.value)] = value;
    }

    verdict_ = new QLabel(this);
    verdict_->setFont(font);
    verdict_->setGeometry(Rect(layout_->verdict));
    verdict_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    getInfoButton_ = place(layout::ImageButtonKind::GetInfo);
    connect(getInfoButton_, &ImageButton::clicked, this, [this] { controller_->GetInfoClicked(); });
    saveButton_ = place(layout::ImageButtonKind::Save);
    connect(saveButton_, &ImageButton::clicked, this, [this] { controller_->SaveClicked(); });

    detailsButton_ = new QPushButton(Q(layout::kDetailsButtonCaption), this);
    detailsButton_->setGeometry(Rect(layout_->detailsButton));
    // Stays disabled until EnableDetails(true) is called.
    detailsButton_->setEnabled(false);
    connect(detailsButton_, &QPushButton::clicked, this, &TMainForm::ShowDetails);

    // Values, drive captions and labels come from cards and file systems: plain text, never markup
    // (a card's "<img src=...>" or link must show as the characters it is).
    for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

QString TMainForm::DriveButtonCaption() const { return driveButton_->text(); }

QStringList TMainForm::DriveMenuCaptions() const {
    QStringList captions;
    for (QAction* action : driveMenu_->actions()) captions << action->text();
    return captions;
}

void TMainForm::SetCaption(const std::wstring& caption) { setWindowTitle(Q(caption)); }

void TMainForm::SetDriveButtonCaption(const std::wstring& caption) { driveButton_->setText(Q(caption)); }

// Brings the menu in line with the captions while keeping the existing items if they are the
// beginning of the new list. The sizes are compared first, so std::equal never reads past the end
// of captions. An index outside the list, such as -1, leaves no drive checked.
void TMainForm::SetDriveMenu(const std::vector<std::wstring>& captions, int checked) {
    const QList<QAction*> actions = driveMenu_->actions();
    // Items are only ever appended, checked or all removed: keep those that stay.
    const bool prefix = actions.size() <= static_cast<qsizetype>(captions.size()) &&
                        std::equal(actions.begin(), actions.end(), captions.begin(),
                                   [](QAction* a, const std::wstring& c) { return a->text() == Q(c); });
    // One changed caption rebuilds everything: a menu of A, B is cleared for A, C, but for A, B, C
    // it stays and only C is added.
    if (!prefix) {
        for (QAction* action : actions) {
            driveGroup_->removeAction(action);
            delete action;
        }
    }
    for (std::size_t i = prefix ? static_cast<std::size_t>(actions.size()) : 0; i < captions.size(); ++i) {
        QAction* action = driveMenu_->addAction(Q(captions[i]));
        action->setCheckable(true);
        driveGroup_->addAction(action);
        // Each item remembers its position. Kept items stay valid because items are never inserted
        // before them.
        const int index = static_cast<int>(i);
        connect(action, &QAction::triggered, this, [this, index] { controller_->DriveChosen(index); });
    }
    const QList<QAction*> now = driveMenu_->actions();
    if (checked >= 0 && checked < now.size()) {
        // setChecked() emits toggled, not triggered, so marking a drive here does not call
        // DriveChosen() as a user's choice would.
        now[checked]->setChecked(true);
    } else if (QAction* on = driveGroup_->checkedAction()) {
        // A click cannot uncheck the checked item of an exclusive group, but setChecked(false)
        // can.
        on->setChecked(false);
    }
}

void TMainForm::SetRows(const ResultTexts& texts, EnduranceBand band) {
    // Texts and labels are paired by index, so both must follow the order of ResultRow.
    for (std::size_t i = 0; i < values_.size(); ++i) values_[i]->setText(Q(texts[i]));
    // The style is set on each call, also for Good, so the colour always belongs to the texts just
    // written.
    values_[static_cast<int>(ResultRow::EnduranceLifeRatio)]->setStyleSheet(BandStyle(band));
}

void TMainForm::SetVerdict(const std::wstring& text, EnduranceBand band) {
    verdict_->setText(Q(text));
    verdict_->setStyleSheet(BandStyle(band));
}

void TMainForm::EnableDetect(bool enabled) { detectButton_->setEnabled(enabled); }

void TMainForm::EnableDetails(bool enabled) { detailsButton_->setEnabled(enabled); }

// Fetches the chart models anew at each click and shows them in a modal dialog that lives on the
// stack until it closes. Without histograms nothing opens, even if there is a history chart.
void TMainForm::ShowDetails() {
    const std::vector<ChartModel> charts = controller_->Details();
    if (charts.empty()) return;
    DetailsDialog dialog(controller_->DetailsTitle(), charts, controller_->HistoryChart(), this);
    dialog.exec();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The threads end before the window goes.
    controller_->Close();
    // The base class accepts the event, so a close is not refused here, whatever work was running.
    QWidget::closeEvent(event);
}

}  // namespace carvisk::tool
