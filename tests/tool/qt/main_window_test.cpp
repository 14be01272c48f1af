// The main window on the offscreen platform: detection, readings (the real library on simulated
// worlds, or a stand-in that holds a reading open), errors, the report and the settings file.
#include "tool/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "carvisk.h"
#include "carvisk/protocol_constants.h"
#include "common/scramble.h"
#include "tool/core/reading_report.h"
#include "tool/core/settings.h"
#include "tool/qt/details_dialog.h"
#include "tool/qt/dialogs.h"
#include "tool/qt/image_button.h"

using namespace carvisk;
using namespace carvisk::tool;

namespace {

// The demo world's vendor reader as the Linux scan names it.
const std::wstring kDemoReader = L"usb:1e3d:2022:sim0001";

// ---- Dialogs answered by the test ----

class RecordedDialogs : public DialogService {
public:
    // Messages are collected instead of shown, so no modal box holds up the test and the exact
    // texts can be compared afterwards.
    void ShowError(const std::wstring& text) override { errors << QString::fromStdWString(text); }
    void ShowInformation(const std::wstring& text) override { informations << QString::fromStdWString(text); }
    std::optional<std::wstring> AskSaveFileName(const std::wstring& title, const std::wstring& folder,
                                                const std::wstring& proposedName) override {
        // The three arguments are kept as one entry joined by '|', which the save test splits
        // again to check title, folder and proposed name.
        asked << QString::fromStdWString(title + L"|" + folder + L"|" + proposedName);
        // Without an answer set by the test the dialog counts as cancelled. init() replaces the
        // whole object, so every test starts in that state.
        if (!saveAnswer) return std::nullopt;
        return saveAnswer->toStdWString();
    }
    QStringList errors, informations, asked;
    std::optional<QString> saveAnswer;
};

// ---- A library stand-in that can hold a reading open until the test lets it go ----

struct Stand {
    // Guards gated and permits, which the test's thread changes while a reading's thread waits on
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    // With the gate off, readings run straight through. With it on, each needs one permit to
    // finish.
    bool gated = false;
    int permits = 0;
    // These two counters are atomic because the test polls them while a reading may be raising
    // them on another thread.
    std::atomic<int> loads{0};
    std::atomic<int> readings{0};
    // Life used up, in percent: 45.0 shows as 55 % left. It has no lock, so tests set it only
    // while no reading runs.
    double lifeMonitor = 1.4;
    int funcSel = -1;

    // Called from inside a reading. It sleeps until the gate is open or a permit exists, and uses
    // the permit up, so one Release() lets exactly one gated reading go on.
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !gated || permits > 0; });
        if (gated) --permits;
    }
    // The permit is counted, not just signalled: a Release() that comes before the reading reaches
    // Pass() isn't lost.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        ++permits;
        changed.notify_all();
    }
    // Lets the waiting reading and all later ones through, until a test sets gated again.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        gated = false;
        changed.notify_all();
    }
};

// Declared after the window: a test that fails midway opens the gate before the window waits for
// its reading.
struct GateOpener {
    Stand& stand;
    // Locals are destroyed in reverse order, so this runs before the window's destructor, also
    // when a failed check returns early.
    ~GateOpener() { stand.Open(); }
};
// The exported functions are plain C-style functions without a context argument, so they find the
// test's Stand through this pointer. initTestCase sets it before the first window opens.
Stand* stand = nullptr;

int CARVISK_CALL StandSetDiskName(const char*) { return 0; }
void CARVISK_CALL StandSetDeviceName(const char*) {}
int CARVISK_CALL StandSetInt(int v) { return v; }
int CARVISK_CALL StandSetFuncSel(int v) {
    stand->funcSel = v;
    return v;
}
unsigned char CARVISK_CALL StandSetSmartVersion(int v) { return static_cast<unsigned char>(v); }
// Counts the reading before it blocks in Pass(). A test that sees readings reach 1 therefore knows
// that the reading has started and, with the gate on and no permit, can't finish yet.
unsigned int StandGetSmartInfo() {
    ++stand->readings;
    stand->Pass();
    return 0;
}
// One text serves both GetErrorMessage and GetMPVersion in the symbol table below.
const char* StandText() { return "4730.1.2.3"; }
const char* StandFlashType() { return "BiCS5 TLC sTLC"; }
unsigned int StandCount() { return 1000; }
int StandAverage() { return 7; }
// Read anew at each call, so a value set between two readings shows up in the second.
double StandLifeMonitor() { return stand->lifeMonitor; }
unsigned int StandNone() { return 0; }

class StandLibrary : public platform::DynamicLibrary {
public:
    void* Symbol(const char* name) override {
        static const std::map<std::string, void*> symbols = {
            {"SetDiskName", reinterpret_cast<void*>(&StandSetDiskName)},
            {"SetDeviceName", reinterpret_cast<void*>(&StandSetDeviceName)},
            {"SetReaderType", reinterpret_cast<void*>(&StandSetInt)},
            {"SetFuncSel", reinterpret_cast<void*>(&StandSetFuncSel)},
            {"SetSmartVersion", reinterpret_cast<void*>(&StandSetSmartVersion)},
            {"GetSmartInfo", reinterpret_cast<void*>(&StandGetSmartInfo)},
            {"GetErrorMessage", reinterpret_cast<void*>(&StandText)},
            {"GetMPVersion", reinterpret_cast<void*>(&StandText)},
            {"GetFlashType", reinterpret_cast<void*>(&StandFlashType)},
            {"GetAbnormalShutdownCount", reinterpret_cast<void*>(&StandNone)},
            {"GetPowerCycleCount", reinterpret_cast<void*>(&StandCount)},
            {"GetInitialBadBlockCount", reinterpret_cast<void*>(&StandNone)},
            {"GetLaterBadBlockCount", reinterpret_cast<void*>(&StandNone)},
            {"GetTotalEraseCount", reinterpret_cast<void*>(&StandCount)},
            {"GetAverageEraseCount", reinterpret_cast<void*>(&StandAverage)},
            {"GetLifeMonitor", reinterpret_cast<void*>(&StandLifeMonitor)},
            {"GetTotalPhysicalBlockCountOfFlash", reinterpret_cast<void*>(&StandCount)},
            {"GetECCCapacity", reinterpret_cast<void*>(&StandNone)},
            {"GetPECycleCount", reinterpret_cast<void*>(&StandCount)},
            {"GetMaxEraseCount", reinterpret_cast<void*>(&StandCount)},
            {"GetMinEraseCount", reinterpret_cast<void*>(&StandNone)},
            {"GetMinSpareBlockCount", reinterpret_cast<void*>(&StandCount)},
        };
        const auto found = symbols.find(name);
        return found == symbols.end() ? nullptr : found->second;
    }
};

// Counts each load, so a test can prove that no reading got as far as loading the library: loads
// is still 0.
LibraryLoader StandLoader() {
    return {L"libcarvisk.so", [] {
                ++stand->loads;
                return std::unique_ptr<platform::DynamicLibrary>(std::make_unique<StandLibrary>());
            }};
}

// ---- A backend whose drive list waits for the test: a detection that stays running ----

class GatedVolumes : public platform::VolumeService {
public:
    // Keeps a reference only, so the wrapped service has to outlive this object. Everything but
    // ListDrives is passed straight on.
    explicit GatedVolumes(platform::VolumeService& inner) : inner_(inner) {}
    std::wstring VolumePath(const std::wstring& n) override { return inner_.VolumePath(n); }
    std::wstring RootFolder(const std::wstring& n) override { return inner_.RootFolder(n); }
    platform::Status OpenVolume(const std::wstring& p, std::unique_ptr<platform::Volume>& o) override {
        return inner_.OpenVolume(p, o);
    }
    platform::Status GetVolumeInformation(const std::wstring& n, platform::VolumeInformation& o) override {
        return inner_.GetVolumeInformation(n, o);
    }
    platform::Status GetFreeSpace(const std::wstring& n, platform::FreeSpace& o) override {
        return inner_.GetFreeSpace(n, o);
    }
    platform::Status GetClusterGeometry(const std::wstring& n, platform::ClusterGeometry& o) override {
        return inner_.GetClusterGeometry(n, o);
    }
    // Holds the calling detection until Open(). The flag stays set, so a later detection isn't
    // held, and an Open() that comes before this call is still noticed.
    std::vector<platform::DriveEntry> ListDrives() override {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
        return inner_.ListDrives();
    }
    bool VolumeLocksUnsupported() override { return inner_.VolumeLocksUnsupported(); }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    platform::VolumeService& inner_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Swaps in the gated volume service and leaves files and readers to the wrapped backend, so a
// detection finds the same drives as usual, only later. Tests declare it before the window, which
// uses it until its destructor has run.
class GatedBackend : public platform::Backend {
public:
    explicit GatedBackend(platform::Backend& inner) : inner_(inner), volumes_(inner.Volumes()) {}
    platform::FileService& Files() override { return inner_.Files(); }
    platform::VolumeService& Volumes() override { return volumes_; }
    platform::ReaderService& Readers() override { return inner_.Readers(); }
    const char* Name() const override { return "gated"; }
    GatedVolumes& Gate() { return volumes_; }

private:
    platform::Backend& inner_;
    GatedVolumes volumes_;
};

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// The texts of the demo card in E:, in the order of ResultRow. Both the normal and the raw data
// reading are compared with this list, so the two modes have to show the same values.
const QStringList kHealthyTexts = {"BiCS4 TLC", "3.2.10", "",        "98.60%", "99.88%", "120", "418", "2",
                                   "140",       "190",    "1065534", "10000",  "9",      "9",   "0"};

}  // namespace

// Qt Test runs init(), one test slot and cleanup() in turn on this single object. Whatever a test
// may change therefore has to be reset in init() or cleanup(), or it leaks into the next one.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init() can replace it; the old folder is deleted with its config,
    // settings and reports.
    std::unique_ptr<QTemporaryDir> folder_;
    RecordedDialogs dialogs_;
    Stand stand_;
    std::string demoWorld_;

    std::wstring Folder() const { return folder_->path().toStdWString(); }
    QString FilePath(const QString& name) const { return QDir(folder_->path()).filePath(name); }

    // The config file is stored scrambled, unlike ui.ini, which WriteUi stores as it is. The text
    // is taken by value because ScrambleText changes it in place.
    void WriteConfig(std::wstring text) {
        ScrambleText(text, protocol::kScrambleSeed);
        WriteUtf16FileWithMark(platform::CurrentBackend().Files(), Folder() + L"/config", text);
    }
    void WriteUi(const std::wstring& text) {
        WriteUtf16FileWithMark(platform::CurrentBackend().Files(), UiSettings::PathIn(Folder()), text);
    }
    QString ReadUi() { return Q(ReadUtf16File(platform::CurrentBackend().Files(), UiSettings::PathIn(Folder()))); }

    // Reads the config file at each call, so WriteConfig and WriteUi have to come before it. The
    // window starts a detection by itself, which may still be running when this returns.
    std::unique_ptr<TMainForm> Open(LibraryLoader loader, platform::Backend* backend = nullptr) {
        const ToolConfig config = ToolConfig::Load(platform::CurrentBackend().Files(), Folder());
        return std::make_unique<TMainForm>(backend != nullptr ? *backend : platform::CurrentBackend(), Folder(), config,
                                           std::move(loader), dialogs_);
    }
    std::unique_ptr<TMainForm> OpenDetected(LibraryLoader loader) {
        auto window = Open(std::move(loader));
        QSignalSpy detected(window.get(), &TMainForm::detectionFinished);
        // Waits only if the detection is still running: a signal sent before the spy existed would
        // never be seen, and the wait would use up its ten seconds.
        if (window->Controller().DetectionRunning()) detected.wait(10000);
        return window;
    }
    static LibraryLoader RealLibrary() { return SystemLibraryLoader(platform::ExecutableFolder()); }
    static void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10)); }
    // True once the reading has ended, with or without an error; the values and dialogs are for
    // the caller to check.
    static bool ReadAndWait(TMainForm& window) {
        QSignalSpy finished(&window, &TMainForm::readingFinished);
        Click(window.GetInfoButton());
        // A reading may end while the click is still being handled. wait() answers only to a new
        // signal, so the count is looked at first.
        return finished.count() > 0 || finished.wait(20000);
    }
    // Collects the label texts in row order, which lets a test compare all rows with one list.
    static QStringList Values(const TMainForm& window) {
        QStringList texts;
        for (int i = 0; i < kResultRowCount; ++i) texts << window.ValueLabel(static_cast<ResultRow>(i))->text();
        return texts;
    }
    // Switches this process's backend and the environment variable together, so that both name the
    // same world. Call it before opening the window; cleanup() puts both back.
    static void UseWorld(const std::string& path) {
        std::string error;
        platform::SetBackendForTesting(platform::MakeSimBackend(path, error));
        // A failed check here leaves only this helper, not the calling test, though the test is
        // still marked as failed.
        QVERIFY2(error.empty(), error.c_str());
        qputenv("CARVISK_SIM", QByteArray::fromStdString(path));
    }

private slots:
    void initTestCase() {
        // Remembered because UseWorld overwrites the variable and cleanup() has to restore it for
        // the next test.
        demoWorld_ = qgetenv("CARVISK_SIM").toStdString();
        QVERIFY2(!demoWorld_.empty(), "CARVISK_SIM names the demo world");
        stand = &stand_;
    }
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        dialogs_ = RecordedDialogs();
        // Reset field by field: the mutex, the condition variable and the atomics make Stand
        // impossible to assign as a whole.
        stand_.gated = false;
        stand_.permits = 0;
        stand_.loads = 0;
        stand_.readings = 0;
        stand_.lifeMonitor = 1.4;
        // The default config: a normal reading and a window title. Tests that need another one
        // write over it before they open a window.
        WriteConfig(L"[Authorization]\r\nVendor ID = 3;\r\n[Version]\r\nVersion Name = Tessaly Test;\r\n");
    }
    // Qt Test also runs this after a failed test, so a test that stops midway can't leave its own
    // world behind. The window is a local of the test and is gone by now.
    void cleanup() {
        platform::SetBackendForTesting(nullptr);
        qputenv("CARVISK_SIM", QByteArray::fromStdString(demoWorld_));
    }

    // The inner block matters: the settings file is written when the window is destroyed, so
    // ReadUi() has to come after its closing brace.
    void firstStartSelectsTheFirstDriveAndWritesUiIniAtExit() {
        {
            auto window = OpenDetected(RealLibrary());
            QCOMPARE(window->width(), 680);
            QCOMPARE(window->height(), 708);
            QCOMPARE(window->minimumSize(), window->maximumSize());  // not resizable
            QCOMPARE(window->windowTitle(), QStringLiteral("Tessaly Test"));
            // The vendor reader after the drives, by the name `carvisk scan` shows.
            QCOMPARE(
                window->DriveMenuCaptions(),
                QStringList({"E:         ", "F:         ", QString::fromStdWString(kDemoReader) + " [vendor reader]"}));
            QCOMPARE(window->DriveButtonCaption(), QStringLiteral("E:         "));
            QCOMPARE(window->Controller().SelectedDriveIndex(), 0);
            // Fifteen null strings, which compare equal to the empty texts of the labels: no value
            // shows before a reading.
            QCOMPARE(Values(*window), QStringList(QVector<QString>(15)));
            // The menu's items are exclusive radio items; choosing one selects its drive.
            QMenu* menu = window->findChild<QMenu*>();
            QVERIFY(menu != nullptr);
            const QList<QAction*> items = menu->actions();
            QVERIFY(items[0]->isChecked());
            // trigger() acts like a user's choice in the menu, so the check mark, the button's
            // caption and the controller's index all have to follow.
            items[1]->trigger();
            QVERIFY(items[1]->isChecked());
            QVERIFY(!items[0]->isChecked());
            QCOMPARE(window->Controller().SelectedDriveIndex(), 1);
            QCOMPARE(window->DriveButtonCaption(), QStringLiteral("F:         "));
        }
        QCOMPARE(ReadUi(),
                 QStringLiteral(
                     "[Common]\r\nDecimal 1 Display=0;\r\nReader Type=0;\r\nTag=0;\r\nSelected Index=1;\r\n\r\n"));
    }

    // Covers a saved index inside the list (1), past its end (5, with three entries) and below
    // zero (-1).
    void savedIndexRules() {
        WriteUi(L"[Common]\r\nSelected Index=1;\r\n[Other]\r\nKeep=yes;\r\n");
        // The window is a temporary that dies within this statement and saves its settings then.
        // The next WriteUi therefore comes later and isn't overwritten.
        QCOMPARE(OpenDetected(RealLibrary())->Controller().SelectedDriveIndex(), 1);
        // Past the end: the preferred drive (the first one with a size).
        WriteUi(L"[Common]\r\nSelected Index=5;\r\n");
        {
            auto window = OpenDetected(RealLibrary());
            QCOMPARE(window->Controller().SelectedDriveIndex(), 0);
            QCOMPARE(window->DriveButtonCaption(), QStringLiteral("E:         "));
        }
        // Negative: nothing selected, and a reading says so.
        WriteUi(L"[Common]\r\nSelected Index=-1;\r\n[Other]\r\nKeep=yes;\r\n");
        {
            auto window = OpenDetected(RealLibrary());
            QCOMPARE(window->DriveButtonCaption(), QString());
            Click(window->GetInfoButton());
            QCOMPARE(dialogs_.errors,
                     QStringList({"Error Code: 2001\r\nNo drive selected. Choose a drive in the drive list."}));
            QVERIFY(window->Controller().LastReading() == nullptr);
        }
        // Closing the window keeps a section it has no use for, and saves -1 as it was instead of
        // turning it into a valid index.
        QVERIFY(ReadUi().contains(QStringLiteral("[Other]\r\nKeep=yes;")));
        QVERIFY(ReadUi().contains(QStringLiteral("Selected Index=-1;")));
    }

    // Card and file-system texts reach labels: every label of the window shows plain text only.
    void everyLabelShowsPlainText() {
        auto window = OpenDetected(RealLibrary());
        // A reading comes first so that the labels hold texts from the card when they are checked.
        QVERIFY(ReadAndWait(*window));
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        QVERIFY(!labels.isEmpty());
        for (QLabel* label : labels) QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // On the screen the test runs on (a large one, and 1024 x 600 in tessaly_window_small_screen):
    // the window as designed where it fits, else the compact layout, and every button on the screen.
    void everyButtonIsOnTheScreen() {
        auto window = OpenDetected(RealLibrary());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The usable area, without panels or docks, is what the window has to fit into.
        const QRect work = window->screen()->availableGeometry();
        // The regular layout is 708 high without its frame, so it is expected from 800 usable
        // pixels up. A 600 pixel screen gets the compact one.
        const bool large = work.height() >= 800;
        QCOMPARE(window->height(), large ? 708 : window_layout::kCompactLayout.clientHeight);
        QCOMPARE(&window->Layout(), large ? &window_layout::kRegularLayout : &window_layout::kCompactLayout);
        // frameGeometry() includes the title bar and borders, which geometry() would leave out.
        QVERIFY(work.contains(window->frameGeometry()));
        for (QWidget* button : std::initializer_list<QWidget*>{window->DetectButton(), window->GetInfoButton(),
                                                               window->SaveButton(), window->DetailsButton()}) {
            // A button's position is relative to its parent, so it is turned into screen
            // coordinates before it is compared with the screen's area.
            const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(work.contains(at), qPrintable(QStringLiteral("%1,%2 %3x%4 off the screen")
                                                       .arg(at.x())
                                                       .arg(at.y())
                                                       .arg(at.width())
                                                       .arg(at.height())));
        }
        // The last value and the verdict stay above the buttons' row.
        const QLabel* last = window->ValueLabel(ResultRow::LaterBad);
        QVERIFY(last->geometry().bottom() < window->VerdictLabel()->geometry().top());
        QVERIFY(window->VerdictLabel()->geometry().bottom() < window->DetailsButton()->geometry().top());
    }

    // An empty list has its own message. The code is 2001, as for a list with nothing selected,
    // but the text differs.
    void noDrive() {
        UseWorld(std::string(CARVISK_TEST_DATA_DIR) + "/no_removable_world.json");
        auto window = OpenDetected(RealLibrary());
        QCOMPARE(window->DriveButtonCaption(), QStringLiteral("No Device"));
        Click(window->GetInfoButton());
        QCOMPARE(dialogs_.errors, QStringList({"Error Code: 2001\r\nNo available drives inserted."}));
    }

    void healthyCardFillsAllFifteenRows() {
        auto window = OpenDetected(RealLibrary());
        QVERIFY(ReadAndWait(*window));
        QCOMPARE(dialogs_.errors, QStringList());
        QCOMPARE(Values(*window), kHealthyTexts);
        QVERIFY(window->Controller().HasReading());
        QVERIFY(window->DetectButton()->isEnabled());
        QCOMPARE(window->Controller().Band(), EnduranceBand::Good);
        QVERIFY(window->DetailsButton()->isEnabled());
        DetailsDialog details(window->Controller().DetailsTitle(), window->Controller().Details(),
                              window->Controller().HistoryChart(), window.get());
        QCOMPARE(details.ChartCount(), 1);  // selection 5 reads erase counts, not read counts
        // Only the raw data mode writes this file; the next test expects it.
        QVERIFY(!QFile::exists(FilePath("raw/cache.raw")));
    }

    // This config also has no Version Name, which is why the window title is expected to be empty.
    void rawDataModeReadsBothHistogramsAndWritesTheCache() {
        WriteConfig(L"[Authorization]\r\nVendor ID = 3;\r\n[Version]\r\nRaw Data En = 1;\r\n");
        auto window = OpenDetected(RealLibrary());
        QCOMPARE(window->windowTitle(), QString());
        QVERIFY(ReadAndWait(*window));
        // Selection 7 instead of 5: it brings the read counts as well, hence the two charts below.
        QCOMPARE(window->Controller().LastReading()->FuncSel(), 7);
        QCOMPARE(Values(*window), kHealthyTexts);
        QFile cache(FilePath("raw/cache.raw"));
        QVERIFY(cache.open(QIODevice::ReadOnly));
        // Nothing but the UTF-16 little-endian byte order mark: the file is created without any
        // text.
        QCOMPARE(cache.readAll(), QByteArray("\xFF\xFE"));
        DetailsDialog details(window->Controller().DetailsTitle(), window->Controller().Details(),
                              window->Controller().HistoryChart(), window.get());
        QCOMPARE(details.ChartCount(), 2);
    }

    // With a history folder (--history) the details view shows the read card's life over its kept
    // readings beside the histograms, or why there is none; without one, no such chart.
    void historyChartOfTheReadCard() {
        // The data folder is a string macro, so the preprocessor's neighbouring literals join into
        // one path that leads from the test data up to the demo folder.
        const QString demoHistory = QStringLiteral(CARVISK_TEST_DATA_DIR "/../../../demo/history");
        auto window = OpenDetected(RealLibrary());
        window->Controller().DriveChosen(1);  // F:, the worn card the demo keeps a history of
        QVERIFY(ReadAndWait(*window));
        // There are three cases to tell apart: no folder set gives no chart at all, a folder
        // without this card gives a chart with a note but no points, and a folder with it gives
        // points and a forecast.
        QVERIFY(!window->Controller().HistoryChart().has_value());
        window->Controller().UseHistoryFolder(FilePath(QStringLiteral("nowhere")).toStdWString());
        std::optional<HistoryChartModel> chart = window->Controller().HistoryChart();
        QVERIFY(chart.has_value());
        QVERIFY(chart->history.points.empty());
        QVERIFY(Q(chart->note).startsWith(QStringLiteral("No history of this card in ")));

        // The folder changes without a new reading: HistoryChart() works from the reading the
        // window already holds and the folder set at that moment.
        window->Controller().UseHistoryFolder(demoHistory.toStdWString());
        chart = window->Controller().HistoryChart();
        QVERIFY(chart.has_value());
        QCOMPARE(Q(chart->title), QStringLiteral("Life remaining over time: SDDC08G-19088743"));
        QCOMPARE(chart->history.points.size(), std::size_t{15});
        QVERIFY(Q(chart->note).startsWith(QStringLiteral("Life remaining reaches 10.0 % around ")));
        DetailsDialog details(window->Controller().DetailsTitle(), window->Controller().Details(), chart, window.get());
        QCOMPARE(details.ChartCount(), 2);  // the erase counts and the history
        QVERIFY(details.HistoryNote() != nullptr);
        QCOMPARE(details.HistoryNote()->text(), Q(chart->note));
    }

    // A failed reading has to clear what an earlier good one left behind, or the window would show
    // one card's values under another card's name.
    void foreignCardShowsTheLibrarysErrorAndNoValues() {
        UseWorld(std::string(CARVISK_TEST_DATA_DIR) + "/detection_world.json");
        auto window = OpenDetected(RealLibrary());
        QCOMPARE(window->DriveMenuCaptions(), QStringList({"E:         ", "G:         ", "I: [Unknwon Volumn]"}));
        QVERIFY(ReadAndWait(*window));  // a good reading first: its values must go
        QCOMPARE(Values(*window)[0], QStringLiteral("BiCS4 TLC"));
        window->DriveMenuCaptions();
        // Index 1 is G: in this world's list, the card whose contents the library rejects.
        window->Controller().DriveChosen(1);
        QVERIFY(ReadAndWait(*window));
        QCOMPARE(dialogs_.errors, QStringList({"Error Code: FFFFFFFF\r\nIncorrect S.M.A.R.T contents."}));
        QCOMPARE(Values(*window), QStringList(QVector<QString>(15)));
        QVERIFY(!window->Controller().HasReading());
        QVERIFY(!window->DetailsButton()->isEnabled());
    }

    // A library that can't be loaded still ends the reading with readingFinished, so ReadAndWait
    // returns true and the failure shows only in the dialog and the empty rows.
    void missingLibraryShowsTheLoadError() {
        auto window = OpenDetected(SystemLibraryLoader(Folder()));  // a folder without the library
        QVERIFY(ReadAndWait(*window));
        QCOMPARE(dialogs_.errors, QStringList({"Error Code: FFFFFFFF\r\nLoad libcarvisk.so have failed \n"}));
        QCOMPARE(Values(*window), QStringList(QVector<QString>(15)));
    }

    void detectIsUnavailableDuringAReading() {
        // The gate is closed before anything can start a reading. Detection doesn't pass through
        // it, so OpenDetected still completes.
        stand_.gated = true;
        auto window = OpenDetected(StandLoader());
        GateOpener opener{stand_};
        Click(window->GetInfoButton());
        // Polls while events keep running. Once the count is 1, the reading's thread is inside the
        // library call, so the checks below really happen during a reading.
        QTRY_COMPARE(stand_.readings.load(), 1);
        QVERIFY(window->Controller().ReadingRunning());
        QVERIFY(!window->DetectButton()->isEnabled());
        // Goes past the disabled button to the controller itself, which has to refuse a detection
        // on its own. The three menu entries stay as they were.
        window->Controller().DetectClicked();
        QVERIFY(!window->Controller().DetectionRunning());
        QCOMPARE(window->DriveMenuCaptions().size(), 3);
        // Created before Release(), so the end of the reading can't slip by unseen.
        QSignalSpy finished(window.get(), &TMainForm::readingFinished);
        stand_.Release();
        QVERIFY(finished.wait(10000));
        QVERIFY(window->DetectButton()->isEnabled());
        QCOMPARE(window->ValueLabel(ResultRow::MakerInformation)->text(), QStringLiteral("pSLC"));
    }

    // A second click waits for the running reading to end and then starts another. The gate makes
    // both steps visible: the first permit ends the first reading, and the second reading stops
    // again at Pass().
    void getInfoDuringAReadingWaitsThenStartsAnew() {
        stand_.gated = true;
        auto window = OpenDetected(StandLoader());
        GateOpener opener{stand_};
        QSignalSpy finished(window.get(), &TMainForm::readingFinished);
        Click(window->GetInfoButton());
        QTRY_COMPARE(stand_.readings.load(), 1);
        // Let the first reading go a little later, from another thread: the click below blocks until then.
        std::thread releaser([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            stand_.Release();
        });
        // The handler blocks this thread for about 150 ms, so the permit has to come from the
        // releaser thread; a Release() placed after this line would never be reached.
        Click(window->GetInfoButton());
        // No check stands between the thread's start and this join: an early return would destroy
        // a joinable std::thread, which ends the whole program.
        releaser.join();
        QCOMPARE(finished.count(), 1);  // the first reading's completion ran inside the click
        QVERIFY(window->Controller().ReadingRunning());
        QTRY_COMPARE(stand_.readings.load(), 2);                       // the new reading is under way on its thread
        QCOMPARE(Values(*window), QStringList(QVector<QString>(15)));  // cleared for the new reading
        stand_.Release();
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(window->ValueLabel(ResultRow::FlashType)->text(), QStringLiteral("BiCS5 TLC sTLC"));
        // A late queued completion of the first reading changes nothing.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 2);
    }

    // A click during detection is remembered, not refused: the reading starts once the drive list
    // is there.
    void getInfoDuringADetectionStartsTheReadingWhenItCompletes() {
        GatedBackend backend(platform::CurrentBackend());
        auto window = Open(StandLoader(), &backend);
        QVERIFY(window->Controller().DetectionRunning());
        Click(window->GetInfoButton());
        // Neither a reading nor a loaded library may exist while the drive list is still held
        // back.
        QVERIFY(window->Controller().LastReading() == nullptr);
        QCOMPARE(stand_.loads.load(), 0);
        QSignalSpy finished(window.get(), &TMainForm::readingFinished);
        backend.Gate().Open();
        QVERIFY(finished.wait(10000));
        QCOMPARE(stand_.loads.load(), 1);
        // No drive was selected when the button was clicked, so the reading has to use the one
        // that the finished detection selected.
        QCOMPARE(window->Controller().LastReading()->DiskName(), L"E:");
        QCOMPARE(dialogs_.errors, QStringList());
    }

    void closingDuringADetectionDoesNotHang() {
        GatedBackend backend(platform::CurrentBackend());
        auto window = Open(StandLoader(), &backend);
        // The gate opens from another thread about 100 ms later, because the next statement blocks
        // this one inside the window's destructor.
        std::thread opener([&backend] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            backend.Gate().Open();
        });
        window.reset();  // waits for the detection, answering its drive messages meanwhile
        opener.join();
        // The settings are saved even when the window closes before its detection is complete.
        QVERIFY(QFile::exists(FilePath("ui.ini")));
    }

    // The limits come from the settings written here. With 20 and 60, 55 % left is worn (below 60
    // but not below 20), 15 % is critical (below 20) and 90 % is good.
    void enduranceBandColoursTheLabel() {
        WriteUi(L"[Health]\r\nCritical Below=20;\r\nWorn Below=60;\r\n");
        auto window = OpenDetected(StandLoader());
        stand_.lifeMonitor = 45.0;  // 55 % left: worn below 60
        QVERIFY(ReadAndWait(*window));
        QCOMPARE(window->Controller().Band(), EnduranceBand::Worn);
        QVERIFY(window->ValueLabel(ResultRow::EnduranceLifeRatio)->styleSheet().contains("#b36b00"));
        stand_.lifeMonitor = 85.0;  // 15 % left
        QVERIFY(ReadAndWait(*window));
        QCOMPARE(window->Controller().Band(), EnduranceBand::Critical);
        QVERIFY(window->ValueLabel(ResultRow::EnduranceLifeRatio)->styleSheet().contains("#c0141c"));
        // 90 % left: the colour of the critical reading before it has to go, so the style sheet is
        // empty again.
        stand_.lifeMonitor = 10.0;
        QVERIFY(ReadAndWait(*window));
        QCOMPARE(window->Controller().Band(), EnduranceBand::Good);
        QCOMPARE(window->ValueLabel(ResultRow::EnduranceLifeRatio)->styleSheet(), QString());
    }

    // The verdict as text below the rows, in its colour: the worn demo card, then the healthy one.
    void verdictShowsBelowTheRows() {
        auto window = OpenDetected(RealLibrary());
        QLabel* verdict = window->VerdictLabel();
        QCOMPARE(verdict->text(), QString());
        // The actions are fetched once and used for three readings. That holds because no new
        // detection runs in this test to change the menu.
        const QList<QAction*> items = window->findChild<QMenu*>()->actions();
        items[1]->trigger();
        QVERIFY(ReadAndWait(*window));
        // The worn card's most erased block has 1019 cycles against a rating of 1000, which makes
        // a warning but not a failure.
        QCOMPARE(verdict->text(),
                 QStringLiteral("Verdict: warning: blocks past the rated P/E cycles: most erased 1019, above 1000"));
        QVERIFY(verdict->styleSheet().contains("#b36b00"));
        // Below the last row, above the buttons, and whole in its place.
        const QLabel* lastRow = window->ValueLabel(ResultRow::LaterBad);
        QVERIFY(verdict->geometry().top() >= lastRow->geometry().bottom());
        QVERIFY(verdict->geometry().bottom() < window->GetInfoButton()->geometry().top());
        // The label would cut off a longer text without any error, so the drawn width of the
        // longest verdict here is measured against the label.
        QVERIFY(verdict->fontMetrics().horizontalAdvance(verdict->text()) <= verdict->width());
        items[0]->trigger();
        QVERIFY(ReadAndWait(*window));
        QCOMPARE(verdict->text(), QStringLiteral("Verdict: OK"));
        QCOMPARE(verdict->styleSheet(), QString());
        // The card in the vendor reader, read by the reader's name.
        items[2]->trigger();
        QVERIFY(ReadAndWait(*window));
        QCOMPARE(dialogs_.errors, QStringList());
        // Only the start of the text is compared; the actual verdict is printed if the check
        // fails.
        QVERIFY2(verdict->text().startsWith(QStringLiteral("Verdict: failing: 0 spare blocks left")),
                 qPrintable(verdict->text()));
        QVERIFY(verdict->styleSheet().contains("#c0141c"));
        // The third entry is a reader, not a drive letter: the reading has to switch to the vendor
        // driver and pass on the reader's name exactly as the menu shows it.
        QCOMPARE(window->Controller().LastReading()->ReaderType(), ReaderType::VendorDriver);
        QCOMPARE(window->Controller().LastReading()->DeviceName(), kDemoReader);
    }

    void saveBeforeAnyReadingAndCancelledSave() {
        auto window = OpenDetected(RealLibrary());
        Click(window->SaveButton());
        QCOMPARE(dialogs_.informations, QStringList({"Can't save file because the SMART has not yet loaded."}));
        // Without a reading the save stops before it asks for a file name.
        QVERIFY(dialogs_.asked.isEmpty());
        QVERIFY(ReadAndWait(*window));
        Click(window->SaveButton());
        QCOMPARE(dialogs_.asked.size(), 1);
        const QStringList parts = dialogs_.asked[0].split('|');
        QCOMPARE(parts[0], QStringLiteral("Select Location To Save File"));
        QCOMPARE(parts[1], folder_->path());
        // A four-digit year and five numbers of one or two digits, so parts without a leading zero
        // pass: 2031_4_7_9_5_30.txt would match.
        QVERIFY(QRegularExpression("^\\d{4}(_\\d{1,2}){5}\\.txt$").match(parts[2]).hasMatch());
        // The dialog gave no name, as if cancelled, and the user is told that nothing was saved.
        QCOMPARE(dialogs_.informations.last(), QStringLiteral("File not saved"));
    }

    // Builds the same report again from the window's reading and rows, and compares it with the
    // saved file byte by byte.
    void savedReportEqualsTheCoreReport() {
        auto window = OpenDetected(RealLibrary());
        QVERIFY(ReadAndWait(*window));
        dialogs_.saveAnswer = FilePath("card-report");  // no extension: ".txt" is added
        Click(window->SaveButton());
        QCOMPARE(dialogs_.informations, QStringList({"Save File Done!"}));
        QFile file(FilePath("card-report.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Two bytes make one UTF-16 unit, so the length is halved.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        // The report's time is taken after the name was chosen: read it back, then build the same report.
        const QRegularExpressionMatch time =
            QRegularExpression("Date & Time           : (\\d+)/(\\d+)/(\\d+)  (\\d+):(\\d+):(\\d+)\r\n").match(text);
        QVERIFY(time.hasMatch());
        ReportContent content;
        content.appName = L"Tessaly Test";
        // The six captured numbers go in the order in which the report prints them, so the rebuilt
        // text has the same date line.
        content.time = {time.captured(1).toInt(), time.captured(2).toInt(), time.captured(3).toInt(),
                        time.captured(4).toInt(), time.captured(5).toInt(), time.captured(6).toInt()};
        content.reading = window->Controller().LastReading();
        content.shownResults = &window->Controller().Rows();
        const std::wstring expected = ReportText(content);
        QByteArray expectedBytes;
        // Writes each character as two bytes, low byte first: 'A' (0x41) becomes 41 00. wchar_t
        // has four bytes on Linux, and the upper two are dropped, which is enough for characters
        // up to U+FFFF.
        for (wchar_t c : expected) {
            expectedBytes.append(static_cast<char>(c & 0xFF));
            expectedBytes.append(static_cast<char>((c >> 8) & 0xFF));
        }
        QCOMPARE(bytes, expectedBytes);
        // The comparison above uses ReportText on both sides and wouldn't notice a mistake made in
        // both. These fixed texts check the content itself.
        QVERIFY(text.contains(QStringLiteral("- Drive: [E:]\r\n- FS Type: exFAT\r\n")));
        QVERIFY(text.contains(QStringLiteral(" Endurance Life Ratio          = 98.60%\r\n")));
        QVERIFY(text.endsWith(QStringLiteral("\r\n--------------------------\r\n")));
    }

    void imageButtonsSwapTheirPictures() {
        auto window = OpenDetected(StandLoader());
        struct Case {
            ImageButton* button;
            const char* name;
            // The picture expected after a release outside the button. It differs: Save goes back
            // to "On", while the other two show "HL" until the pointer leaves.
            const char* afterRelease;
        };
        const Case cases[] = {{window->GetInfoButton(), "GetInfo", "HL"},
                              {window->SaveButton(), "Save", "On"},
                              {window->DetectButton(), "Detect", "HL"}};
        for (const Case& c : cases) {
            auto picture = [&c](const char* state) {
                // Pixmaps have no comparison of their own, so both the resource and the shown
                // picture are turned into images, which compare by content.
                return QPixmap(QStringLiteral(":/images/Png%1%2.png").arg(c.name, state)).toImage();
            };
            auto shown = [&c] { return c.button->pixmap().toImage(); };
            QCOMPARE(shown(), picture("On"));
            // Enter and leave events are sent straight to the button, so the test doesn't depend
            // on where the pointer is.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(c.button, &enter);
            QCOMPARE(shown(), picture("HL"));
            // Press and release away from the button: pictures change, no click.
            QTest::mousePress(c.button, Qt::LeftButton, {}, QPoint(5, 5));
            QCOMPARE(shown(), picture("Down"));
            // The point (-20, -20) lies outside the button, so the press doesn't become a click.
            QTest::mouseRelease(c.button, Qt::LeftButton, {}, QPoint(-20, -20));
            QCOMPARE(shown(), picture(c.afterRelease));
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(c.button, &leave);
            QCOMPARE(shown(), picture("On"));
        }
        // Neither action ran: Get Info would have loaded the library, and Save without a reading
        // would have shown a message.
        QCOMPARE(stand_.loads.load(), 0);
        QVERIFY(dialogs_.informations.isEmpty());
    }
};

// Makes the QApplication that widgets need and runs the private slots as tests. The .moc file is
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
