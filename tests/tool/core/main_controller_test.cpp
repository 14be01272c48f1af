// The window's behaviour without a window: a fake view records what the controller shows, fake
// dialogs answer, and a fake worker port lets each case decide when the detection and the reading
// end, so every interleaving of detection, reading, Save and closing is a line of the table. The
// readings are real: the library from the test's folder on the simulated worlds.
#include "tool/core/main_controller.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/scratch_folder.h"
#include "tool/presentation/window_layout.h"
#include "tool_test_support.h"

namespace carvisk::tool {
namespace {

// Runs nothing on its own: work runs when the case ends it, or when the controller waits for it.
class FakeWorkers : public WorkerPort {
public:
    // A job still open in the slot is joined first, so its work runs and its completion is queued
    // before the new job overwrites it. The counter goes up here and not when the work ends, so a
    // reading that is started but never finished still counts.
    void Start(WorkerSlot slot, std::function<void()> work, std::function<void()> done) override {
        Join(slot);
        Job& job = jobs_[static_cast<std::size_t>(slot)];
        job = {std::move(work), std::move(done), false};
        ++started[static_cast<std::size_t>(slot)];
    }
    // The work runs on the test's own thread, so a call sent to the window can run in place, in
    // order with the work around it.
    void Send(const std::function<void()>& call) override { call(); }
    // Stands in for waiting on a thread by running the pending work right here. The slot is marked
    // ended before the work runs, so a nested Join of the same slot returns at once and the work
    // can't run twice. The completion is queued as a copy, which outlives the slot's reuse by the
    // next Start.
    void Join(WorkerSlot slot) override {
        Job& job = jobs_[static_cast<std::size_t>(slot)];
        if (job.ended) return;
        job.ended = true;
        job.work();
        posted_.push_back(job.done);  // queued behind whatever the window does now
    }
    // The work ends and the window's event loop delivers what was queued.
    void End(WorkerSlot slot) {
        // For a slot that has already ended, Join does nothing and this comes down to delivering
        // the queue. That is why a case may end a detection after Close.
        Join(slot);
        Deliver();
    }
    // Empties the queue in the order of posting, whichever slot a completion came from. Each call
    // is copied out and popped before it runs, so a completion that starts or joins another job
    // can add to the queue safely; what it adds is delivered by the same loop.
    void Deliver() {
        while (!posted_.empty()) {
            const std::function<void()> call = posted_.front();
            posted_.pop_front();
            call();
        }
    }
    // Indexed by WorkerSlot: the checks read element 0 as detections and element 1 as readings.
    std::array<int, 2> started{};

private:
    struct Job {
        std::function<void()> work, done;
        // A slot that was never started counts as ended, so the first Start or an early Join has
        // no empty function to call.
        bool ended = true;
    };
    std::array<Job, 2> jobs_;
    std::deque<std::function<void()>> posted_;
};

// Keeps the last value of each setter, so a case checks the final state of the window and not the
// path to it. Completions are the exception: they are counted.
class FakeView : public MainView {
public:
    void SetCaption(const std::wstring& text) override { caption = text; }
    void SetDriveButtonCaption(const std::wstring& text) override { button = text; }
    void SetDriveMenu(const std::vector<std::wstring>& captions, int checkedIndex) override {
        menu = captions;
        checked = checkedIndex;
    }
    void SetRows(const ResultTexts& texts, EnduranceBand shownBand) override {
        rows = texts;
        band = shownBand;
    }
    void SetVerdict(const std::wstring& text, EnduranceBand shownBand) override {
        verdict = text;
        verdictBand = shownBand;
    }
    void EnableDetect(bool enabled) override { detectEnabled = enabled; }
    void EnableDetails(bool enabled) override { detailsEnabled = enabled; }
    void ReadingCompleted() override { ++readingCompletions; }

    std::wstring caption, button;
    std::vector<std::wstring> menu;
    int checked = -2;
    ResultTexts rows;
    // The rows' band and the verdict's band are kept apart because they can differ. Drive F: read
    // without a ui.ini gives a Worn verdict for its overused blocks, while the rows stay Good;
    // they turn Worn in the case whose ui.ini raises the limit to 70.
    EnduranceBand band = EnduranceBand::Good;
    // No case expects this text, nor Critical except for the vendor reader's card. A controller
    // that never sets the verdict therefore fails even the cases without a reading, which expect
    // an empty text and Good.
    std::wstring verdict = L"not set";
    EnduranceBand verdictBand = EnduranceBand::Critical;
    bool detectEnabled = true, detailsEnabled = false;
    int readingCompletions = 0;
};

// AskRead1 and AskRead9: an unattended run's --drive 1 and --drive 9 (the demo menu lists 3 drives).
enum class Act {
    Detect,
    GetInfo,
    Save,
    Choose0,
    Choose1,
    Choose2,
    AskRead1,
    AskRead9,
    // EndDetection and EndReading finish the slot's work and then deliver the whole queue. Deliver
    // hands over what is already queued and leaves a running job running, which is how a late
    // completion is told apart from a finished reading.
    EndDetection,
    EndReading,
    Deliver,
    Close
};

// Every dialog, in order, with the number of readings started when it opened.
class FakeDialogs : public DialogService {
public:
    void ShowError(const std::wstring& text) override { Log(L"error", text); }
    void ShowInformation(const std::wstring& text) override { Log(L"info", text); }
    // Logs once before and once after the nested acts, so the log shows whether a reading started
    // while the dialog was open: "ask 1" followed by "asked 1" means none did. The reports folder
    // is logged as a plain word because the scratch path is not fixed.
    std::optional<std::wstring> AskSaveFileName(const std::wstring& title, const std::wstring& folder,
                                                const std::wstring&) override {
        Log(L"ask", title + L" in " + (folder == reportsFolder ? L"reports" : folder));
        // The dialog's own event loop: whatever the case lets happen meanwhile.
        for (Act act : whileAsking) perform(act);
        Log(L"asked", L"");
        return answer;
    }
    void Log(const wchar_t* kind, const std::wstring& text) {
        // The count is taken at the moment of the call. "error 2" is thus a dialog opened after
        // the second reading started, which ties each message to its reading without a separate
        // event list.
        log.push_back(std::wstring(kind) + L" " + std::to_wstring(workers->started[1]) + L": " + text);
    }
    std::vector<std::wstring> log;
    std::vector<Act> whileAsking;
    // Must be set before a save dialog opens with acts in whileAsking, since calling an empty
    // std::function throws.
    std::function<void(Act)> perform;
    // Empty means the user cancelled the dialog.
    std::optional<std::wstring> answer;
    std::wstring reportsFolder;
    FakeWorkers* workers = nullptr;
};

enum class World { Demo, Detection, NoDrive };

// One row of the table. The defaults describe a demo world whose first detection has ended and
// where nothing was read, so a row names just its differences. Designated initializers must follow
// the order of declaration, so moving a field here can stop rows below from compiling.
struct Case {
    const char* name;
    World world = World::Demo;
    // Null writes no file, which is the first start; otherwise this is the whole content of ui.ini
    // before the controller is built.
    const wchar_t* uiIni = nullptr;
    std::vector<Act> acts;
    std::vector<Act> whileAsking = {};
    bool answerSave = true;
    // Expected:
    std::vector<std::wstring> dialogs = {};
    // Compared with the first result row. Empty means no reading is shown, and the details button
    // must then be disabled.
    const wchar_t* flashTypeShown = L"";
    // The verdict below the rows and its colour (none without a shown reading).
    const wchar_t* verdict = L"";
    EnduranceBand verdictBand = EnduranceBand::Good;
    int detections = 1;
    int readings = 0;
    // Can differ from the number of readings. An asked drive missing from the menu completes
    // without a reading, so that case has 1 reading and 2 completions. In the late completion
    // case, 2 readings give 2; counting the old queued one again would give 3.
    int readingCompletions = 0;
    const wchar_t* button = L"E:         ";
    EnduranceBand band = EnduranceBand::Good;
    bool detectEnabled = true;
    const wchar_t* reportHas = nullptr;  // null: no report file
    // Looked at only when reportHas is set.
    const wchar_t* reportLacks = nullptr;
    // The file is read before the test's final Close, so a row that expects text written on
    // closing needs Close among its own acts.
    const wchar_t* uiIniHas = nullptr;
};

// The demo world's vendor reader as each system's scan names it.
#ifdef _WIN32
const wchar_t* const kDemoReaderItem =
    L"\\\\?\\usb#vid_1e3d&pid_2022#sim0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed} [vendor reader]";
#else
const wchar_t* const kDemoReaderItem = L"usb:1e3d:2022:sim0001 [vendor reader]";
#endif
// The 1 in these three lines is the number of readings started, so they fit a row that saves after
// exactly one. In the first case they also prove the order: two readings are started in all, yet
// the whole save is logged at 1, so the deferred one began after it.
const std::wstring kSaved = L"ask 1: Select Location To Save File in reports";
const std::wstring kSavedEnd = L"asked 1: ";
const std::wstring kDone = L"info 1: Save File Done!";
const wchar_t* const kHealthySmart =
    L"\r\nSMART Information\r\n--------------------------\r\n Flash Type                    = BiCS4 TLC\r\n";
// The error text of the foreign card on G:, without the log's prefix, because it appears after the
// first reading in one case and after the second in another.
const std::wstring kForeign = L"Error Code: FFFFFFFF\r\nIncorrect S.M.A.R.T contents.";

using enum Act;

// Rows usually open with EndDetection because a detection is already running when the acts begin.
// A row that ends with one still running expects an empty button caption: in
// DetectDuringAReadingIsIgnored the first Detect is dropped, the second starts detection 2, and
// nothing ends it.
const Case kCases[] = {
    // The race: Get Info waits for a slow detection, Save opens its dialog meanwhile, and the detection
    // completes inside the dialog. The deferred reading waits for the save, which reports the reading
    // shown, with its rows.
    {.name = "SaveDuringADetectionWithADeferredGetInfo",
     .acts = {EndDetection, GetInfo, EndReading, Detect, GetInfo, Save, EndReading},
     .whileAsking = {EndDetection},
     .dialogs = {kSaved, kSavedEnd, kDone},
     .flashTypeShown = L"BiCS4 TLC",
     .verdict = L"Verdict: OK",
     .detections = 2,
     .readings = 2,
     .readingCompletions = 2,
     .reportHas = kHealthySmart,
     .reportLacks = L"Error Code"},
    // The same with the reading left running after the save: the new reading has cleared the rows.
    {.name = "TheDeferredReadingStartsAfterTheSave",
     .acts = {EndDetection, GetInfo, EndReading, Detect, GetInfo, Save},
     .whileAsking = {EndDetection, GetInfo},
     .dialogs = {kSaved, kSavedEnd, kDone},
     .detections = 2,
     .readings = 2,
     .readingCompletions = 1,
     .detectEnabled = false,
     .reportHas = kHealthySmart},
    {.name = "SaveWhileAReadingRunsWaitsForItAndReportsIt",
     .acts = {EndDetection, GetInfo, Save},
     .dialogs = {kSaved, kSavedEnd, kDone},
     .flashTypeShown = L"BiCS4 TLC",
     .verdict = L"Verdict: OK",
     .readings = 1,
     .readingCompletions = 1,
     .reportHas = kHealthySmart},
    // The unattended runs: the drive asked for is read once the detection is over; one the menu does
    // not list reads nothing else instead, says why, and ends the run's wait; Get Info still reads.
    {.name = "AskedDriveIsReadAfterTheDetection",
     .acts = {AskRead1, EndDetection, EndReading},
     .flashTypeShown = L"BiCS3 TLC",
     .verdict = L"Verdict: warning: blocks past the rated P/E cycles: most erased 1019, above 1000",
     .verdictBand = EnduranceBand::Worn,
     .readings = 1,
     .readingCompletions = 1,
     .button = L"F:         "},
    {.name = "AskedDriveTheMenuDoesNotListReadsNothing",
     .acts = {AskRead9, EndDetection, GetInfo, EndReading},
     .dialogs = {L"error 0: No drive at index 9 of the drive menu: it lists 3 drives."},
     .flashTypeShown = L"BiCS4 TLC",
     .verdict = L"Verdict: OK",
     .readings = 1,
     .readingCompletions = 2},
    {.name = "SaveBeforeAnyReading",
     .acts = {EndDetection, Save},
     .dialogs = {L"info 0: Can't save file because the SMART has not yet loaded."}},
    {.name = "SaveCancelled",
     .acts = {EndDetection, GetInfo, EndReading, Save},
     .answerSave = false,
     .dialogs = {kSaved, kSavedEnd, L"info 1: File not saved"},
     .flashTypeShown = L"BiCS4 TLC",
     .verdict = L"Verdict: OK",
     .readings = 1,
     .readingCompletions = 1},
    {.name = "SaveAfterAFailedReadingReportsItsError",
     .world = World::Detection,
     .uiIni = L"[Common]\r\nSelected Index=1;\r\n",
     .acts = {EndDetection, GetInfo, EndReading, Save},
     .dialogs = {L"error 1: " + kForeign, kSaved, kSavedEnd, kDone},
     .readings = 1,
     .readingCompletions = 1,
     .button = L"G:         ",
     .reportHas = L"- Drive: [G:]\r\n- FS Type: FAT32\r\n- Free Bytes: ",
     .reportLacks = L"SMART Information"},
    {.name = "AFailedReadingClearsTheRowsOfTheLastOne",
     .world = World::Detection,
     .acts = {EndDetection, GetInfo, EndReading, Choose1, GetInfo, EndReading},
     .dialogs = {L"error 2: " + kForeign},
     .readings = 2,
     .readingCompletions = 2,
     .button = L"G:         "},
    {.name = "GetInfoDuringADetectionReadsWhenItCompletes",
     .acts = {GetInfo, EndDetection, EndReading},
     .flashTypeShown = L"BiCS4 TLC",
     .verdict = L"Verdict: OK",
     .readings = 1,
     .readingCompletions = 1},
    {.name = "DetectDuringAReadingIsIgnored",
     .acts = {EndDetection, GetInfo, Detect, EndReading, Detect},
     .flashTypeShown = L"BiCS4 TLC",
     .verdict = L"Verdict: OK",
     .detections = 2,
     .readings = 1,
     .readingCompletions = 1,
     .button = L""},
    {.name = "DetectDuringADetectionIsIgnored", .acts = {Detect, Detect, EndDetection}},
    {.name = "GetInfoDuringAReadingShowsItThenReadsAnew",
     .acts = {EndDetection, GetInfo, GetInfo},
     .readings = 2,
     .readingCompletions = 1,
     .detectEnabled = false},
    // The first reading's queued completion arrives after the wait showed it: ignored.
    {.name = "ALateCompletionOfAnOlderReadingChangesNothing",
     .acts = {EndDetection, GetInfo, GetInfo, Deliver, EndReading, Deliver},
     .flashTypeShown = L"BiCS4 TLC",
     .verdict = L"Verdict: OK",
     .readings = 2,
     .readingCompletions = 2},
    // 62.17 % left: worn below the 70 % of ui.ini.
    {.name = "TheWornCardReadsWithItsBand",
     .uiIni = L"[Health]\r\nCritical Below=20;\r\nWorn Below=70;\r\n",
     .acts = {EndDetection, Choose1, GetInfo, EndReading},
     .flashTypeShown = L"BiCS3 TLC",
     .verdict = L"Verdict: warning: blocks past the rated P/E cycles: most erased 1019, above 1000",
     .verdictBand = EnduranceBand::Worn,
     .readings = 1,
     .readingCompletions = 1,
     .button = L"F:         ",
     .band = EnduranceBand::Worn},
    // The demo world's vendor reader follows the drives; its card reads by the reader's name.
    {.name = "TheVendorReadersCardReadsByItsName",
     .acts = {EndDetection, Choose2, GetInfo, EndReading},
     .flashTypeShown = L"A19 MLC 64G",
     .verdict = L"Verdict: failing: 0 spare blocks left, at or below 0",
     .verdictBand = EnduranceBand::Critical,
     .readings = 1,
     .readingCompletions = 1,
     .button = kDemoReaderItem},
    {.name = "NoDrive",
     .world = World::NoDrive,
     .acts = {EndDetection, GetInfo},
     .dialogs = {L"error 0: Error Code: 2001\r\nNo available drives inserted."},
     .button = L"No Device"},
    {.name = "NegativeSavedIndexSelectsNothing",
     .uiIni = L"[Common]\r\nSelected Index=-1;\r\n",
     .acts = {EndDetection, GetInfo, Close},
     .dialogs = {L"error 0: Error Code: 2001\r\nNo drive selected. Choose a drive in the drive list."},
     .button = L"",
     .uiIniHas = L"Selected Index=-1;"},
    {.name = "SavedIndexPastTheEndSelectsThePreferredDrive",
     .uiIni = L"[Common]\r\nSelected Index=5;\r\n",
     .acts = {EndDetection, Close},
     .uiIniHas = L"Selected Index=0;"},
    {.name = "ChoosingADriveIsKeptInUiIni",
     .uiIni = L"[Other]\r\nKeep=yes;\r\n",
     .acts = {EndDetection, Choose1, Close},
     .button = L"F:         ",
     .uiIniHas = L"[Common]\r\nDecimal 1 Display=0;\r\nReader Type=0;\r\nTag=0;\r\nSelected Index=1;\r\n"},
    {.name = "ClosingDuringADetectionWaitsAndWritesUiIni",
     .acts = {Close, EndDetection},
     .button = L"",
     .uiIniHas = L"Selected Index=0;"},
    {.name = "ClosingDuringAReadingShowsNothingMore",
     .acts = {EndDetection, GetInfo, Close, Deliver},
     .readings = 1,
     .detectEnabled = false},
    {.name = "ClosingWithADeferredGetInfoStartsNoReading", .acts = {GetInfo, Close, Deliver}, .button = L""},
};

// Joins byte pairs, low byte first: 41 00 becomes 0x0041, "A". A byte-order mark is kept as the
// first character, so the check of the report's opening line also proves that the report has none.
// A missing file gives an empty text and an odd last byte is dropped.
std::wstring ReadUtf16(const std::filesystem::path& path) {
    // Binary mode keeps the carriage returns that the expected texts contain; text mode on Windows
    // would remove them.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Without the unsigned casts a byte from 0x80 up could be sign-extended and overwrite the
        // other half of the unit.
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
}

class ControllerCase : public ::testing::TestWithParam<Case> {};

TEST_P(ControllerCase, Runs) {
    const Case& c = GetParam();
    const std::string world = c.world == World::Demo ? test::DemoWorldPath()
                              : c.world == World::Detection
                                  ? test::DetectionWorldPath()
                                  : std::string(CARVISK_TEST_DATA_DIR) + "/no_removable_world.json";
    // The variable and the backend below get the same path, so whatever reads the variable sees
    // the same world as the controller.
    test::SetEnvironment("CARVISK_SIM", world);
    std::string error;
    auto backend = platform::MakeSimBackend(world, error);
    ASSERT_NE(backend, nullptr) << error;
    testing::ScratchFolder scratch;
    std::wstring folder = scratch.Path("");
    // A separator is appended again for the reports folder below, so a trailing one here would be
    // doubled.
    if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
    // Has to be on disk before the controller exists, so that the settings are there whenever it
    // loads them.
    if (c.uiIni != nullptr) WriteUtf16FileWithMark(backend->Files(), UiSettings::PathIn(folder), c.uiIni);

    // The fakes, like the backend and the scratch folder, are declared before the controller and
    // so are destroyed after it, which keeps the references it was given valid.
    FakeView view;
    FakeWorkers workers;
    FakeDialogs dialogs;
    dialogs.workers = &workers;
    dialogs.reportsFolder = folder + L"/reports";
    dialogs.whileAsking = c.whileAsking;
    // The name has no extension, while the check below looks for report.txt: the save itself has
    // to add it.
    if (c.answerSave) dialogs.answer = scratch.Path("report");
    ToolConfig config;
    config.versionName = L"Tessaly Test";
    ToolFolders folders{folder, folder, dialogs.reportsFolder};
    CMainController controller({*backend, config, folders, SystemLibraryLoader(platform::ExecutableFolder())}, view,
                               dialogs, workers);
    // One function serves both the row's acts and those inside the save dialog, so a nested act
    // takes the same way as a plain one. It can be set only now because it captures the
    // controller.
    dialogs.perform = [&](Act act) {
        switch (act) {
            case Detect:
                controller.DetectClicked();
                break;
            case GetInfo:
                controller.GetInfoClicked();
                break;
            case Save:
                controller.SaveClicked();
                break;
            case Choose0:
                controller.DriveChosen(0);
                break;
            case Choose1:
                controller.DriveChosen(1);
                break;
            case Choose2:
                controller.DriveChosen(2);
                break;
            case AskRead1:
                controller.ReadAfterDetection(1);
                break;
            case AskRead9:
                controller.ReadAfterDetection(9);
                break;
            case EndDetection:
                workers.End(WorkerSlot::Detection);
                break;
            case EndReading:
                workers.End(WorkerSlot::Reading);
                break;
            case Deliver:
                workers.Deliver();
                break;
            case Close:
                controller.Close();
                break;
        }
    };
    controller.Start();
    EXPECT_EQ(view.caption, L"Tessaly Test");
    for (Act act : c.acts) dialogs.perform(act);

    // The whole log is compared, so an extra, missing or reordered dialog fails the case as well
    // as a wrong text.
    EXPECT_EQ(dialogs.log, c.dialogs);
    EXPECT_EQ(view.rows[0], c.flashTypeShown);
    // The controller's own copy must match what the view was last given, also after a reading has
    // cleared the rows.
    EXPECT_EQ(controller.Rows(), view.rows);
    EXPECT_EQ(workers.started[0], c.detections);
    EXPECT_EQ(workers.started[1], c.readings);
    EXPECT_EQ(view.readingCompletions, c.readingCompletions);
    EXPECT_EQ(view.button, c.button);
    EXPECT_EQ(view.band, c.band);
    EXPECT_EQ(view.verdict, c.verdict);
    EXPECT_EQ(controller.Verdict(), view.verdict);
    EXPECT_EQ(view.verdictBand, c.verdictBand);
    EXPECT_EQ(view.detectEnabled, c.detectEnabled);
    EXPECT_EQ(view.detailsEnabled, !view.rows[0].empty());
    const auto report = scratch.Native("report.txt");
    if (c.reportHas == nullptr) {
        EXPECT_FALSE(std::filesystem::exists(report));
    } else {
        const std::wstring text = ReadUtf16(report);
        EXPECT_TRUE(text.starts_with(L"App Name              : Tessaly Test\r\n"));
        EXPECT_NE(text.find(c.reportHas), std::wstring::npos) << platform::Utf16ToSystemText(text);
        if (c.reportLacks != nullptr) {
            EXPECT_EQ(text.find(c.reportLacks), std::wstring::npos);
        }
    }
    if (c.uiIniHas != nullptr) {
        EXPECT_NE(ReadUtf16File(backend->Files(), UiSettings::PathIn(folder)).find(c.uiIniHas), std::wstring::npos)
            << c.name;
    }
    // Comes after the checks because some rows end with a job still running and expect the window
    // as it is then, with detection disabled. Rows that already closed the controller close it a
    // second time here, so Close must tolerate being repeated.
    controller.Close();
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Window, ControllerCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The details view after a real reading of the demo card: with the configuration's Raw Data En off
// the reading asks for no read counts, and the empty chart says so instead of blaming the card.
TEST(ControllerDetails, EmptyReadChartNamesTheConfigurationWhenRawDataIsOff) {
    struct DetailsCase {
        bool rawDataEnabled;
        bool readBars;
        // Compared even when the chart has bars: the text depends on whether the counts were asked
        // for, not on whether any arrived.
        const wchar_t* readEmptyText;
    };
    const DetailsCase cases[] = {
        {false, false, L"Read count per block: not read, the configuration turned raw data off (Raw Data En = 0)."},
        {true, true, L"Read count per block: the card reported no counters."},
    };
    const std::string world = test::DemoWorldPath();
    test::SetEnvironment("CARVISK_SIM", world);
    for (const DetailsCase& c : cases) {
        SCOPED_TRACE(c.rawDataEnabled ? "Raw Data En=1" : "Raw Data En=0");
        std::string error;
        auto backend = platform::MakeSimBackend(world, error);
        ASSERT_NE(backend, nullptr) << error;
        testing::ScratchFolder scratch;
        const std::wstring folder = scratch.Path("state");
        FakeView view;
        FakeWorkers workers;
        FakeDialogs dialogs;
        // Needed although no dialog is expected: an unexpected one is logged through this pointer
        // and should fail the comparison, not crash.
        dialogs.workers = &workers;
        ToolConfig config;
        config.rawDataEnabled = c.rawDataEnabled;
        CMainController controller(
            {*backend, config, {folder, folder, folder}, SystemLibraryLoader(platform::ExecutableFolder())}, view,
            dialogs, workers);
        controller.Start();
        // The detection has to end first; Get Info during a detection is deferred, and there would
        // be no reading yet for the next steps to end.
        workers.End(WorkerSlot::Detection);
        controller.GetInfoClicked();
        workers.End(WorkerSlot::Reading);
        // An empty log shows that the reading raised no error, so an empty chart below can't come
        // from a failed reading.
        EXPECT_EQ(dialogs.log, std::vector<std::wstring>());
        const std::vector<ChartModel> charts = controller.Details();
        // Stops this test on a wrong size, since both charts are indexed below: erase counts
        // first, read counts second.
        ASSERT_EQ(charts.size(), 2u);
        EXPECT_TRUE(charts[0].asked);  // erase counts are read either way
        EXPECT_FALSE(charts[0].bars.empty());
        EXPECT_EQ(charts[1].asked, c.rawDataEnabled);
        EXPECT_EQ(!charts[1].bars.empty(), c.readBars);
        EXPECT_EQ(charts[1].EmptyText(), c.readEmptyText);
        controller.Close();
    }
}

}  // namespace
}  // namespace carvisk::tool
