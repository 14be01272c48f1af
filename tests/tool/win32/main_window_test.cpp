// The Windows window on the demo world, driven as a user would through its messages from a second
// thread: detection and the drive menu, a reading and its fifteen labels, a failing reading, the
// report file, the picture swaps of the image buttons, and ui.ini after closing.
#include "tool/win32/main_window.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "common/error.h"
#include "tests/common/scratch_folder.h"
#include "tests/tool/core/tool_test_support.h"
#include "tool/core/reading_report.h"
#include "tool/core/reading_values.h"

namespace carvisk::tool::win32ui {
namespace {

// Drives a real TMainForm from the test thread and compares what it shows, saves and asks with
// what the core computes for the same demo drives. WindowThread owns the window's thread and
// message loop, and its helpers send messages, so an answer or a recorded dialog is there when the
// call returns. RecordedDialogs replaces the dialogs: the window thread appends to its lists, and
// the test thread takes copies under the same mutex. A detection or reading runs on after its
// click, so WaitIdle must come between the click and a look at the results. Two tests start
// Tessaly.exe as a process instead and judge it by its message box, exit code and files.
class RecordedDialogs : public DialogService {
public:
    void ShowError(const std::wstring& text) override {
        std::lock_guard lock(mutex_);
        errors_.push_back(text);
    }
    void ShowInformation(const std::wstring& text) override {
        std::lock_guard lock(mutex_);
        informations_.push_back(text);
    }
    std::optional<std::wstring> AskSaveFileName(const std::wstring& title, const std::wstring& folder,
                                                const std::wstring& proposedName) override {
        std::lock_guard lock(mutex_);
        // The three arguments become one string, "title|folder|name", which a test can cut at the
        // last bar because a Windows file name cannot contain one.
        asked_.push_back(title + L"|" + folder + L"|" + proposedName);
        // Empty until AnswerSave is called. The answer is copied, not used up, so it also serves
        // later questions.
        return saveAnswer_;
    }
    void AnswerSave(std::optional<std::wstring> answer) {
        std::lock_guard lock(mutex_);
        saveAnswer_ = std::move(answer);
    }
    std::vector<std::wstring> Errors() {
        std::lock_guard lock(mutex_);
        // A copy leaves the lock with the caller, so the test can compare it while the window
        // thread goes on appending.
        return errors_;
    }
    std::vector<std::wstring> Informations() {
        std::lock_guard lock(mutex_);
        return informations_;
    }
    std::vector<std::wstring> Asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    // Guards the three lists and the save answer, which the window thread and the test thread both
    // use.
    std::mutex mutex_;
    std::vector<std::wstring> errors_, informations_, asked_;
    std::optional<std::wstring> saveAnswer_;
};

// The window on a thread of its own with its message loop, as the program's main thread runs it.
class WindowThread {
public:
    // Returns only when the window exists or its creation has failed. The dialogs are held by
    // reference, so they must outlive this object.
    WindowThread(const std::wstring& folder, LibraryLoader loader, DialogService& dialogs) {
        std::promise<HWND> created;
        std::future<HWND> window = created.get_future();
        // The promise can be captured by reference because the constructor waits for its value
        // below; folder and loader are copied or moved in, since the thread runs on after the
        // constructor returns.
        thread_ = std::thread([&created, folder, loader = std::move(loader), &dialogs] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            {
                platform::Backend& backend = platform::CurrentBackend();
                TMainForm form(backend, folder, ToolConfig::Load(backend.Files(), folder), loader, dialogs);
                // Shows the window without activating it, so a test run does not take the focus.
                HWND hwnd = form.Create(GetModuleHandleW(nullptr), SW_SHOWNOACTIVATE);
                created.set_value(hwnd);
                MSG message;
                // GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop. A
                // null window skips it, so the thread ends at once and Handle() returns null.
                while (hwnd != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            // The inner block has ended here, so the form is destroyed while COM is still
            // initialised on this thread.
            CoUninitialize();
        });
        hwnd_ = window.get();
    }
    // Destroying a std::thread that is still joinable ends the whole program, so a test that stops
    // early at an ASSERT must come through Close too.
    ~WindowThread() { Close(); }
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    HWND Handle() const { return hwnd_; }
    // May be called twice, as when a test closes the window and the destructor follows: the second
    // call finds neither a window nor a joinable thread. After the join the window thread has
    // finished, so whatever it wrote while closing can be read.
    void Close() {
        if (hwnd_ != nullptr && IsWindow(hwnd_)) SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        if (thread_.joinable()) thread_.join();
    }
    // Until neither a detection nor a reading runs (false after 60 s).
    bool WaitIdle() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Each query waits for the window thread to answer, and the deadline is looked at only
        // after a busy answer.
        while (SendMessageW(hwnd_, kQueryBusyMessage, 0, 0) != 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            Sleep(10);
        }
        return true;
    }
    // A click as the mouse makes it: in, down, up inside the button.
    void Click(int id) const {
        HWND button = GetDlgItem(hwnd_, id);
        // Sent, not posted: each message is fully handled before the next one goes out, and before
        // Click returns.
        SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    std::wstring Text(int id) const { return Text(GetDlgItem(hwnd_, id)); }
    static std::wstring Text(HWND control) {
        // Holds 511 characters and the closing zero; GetWindowTextW cuts a longer text.
        wchar_t text[512] = {};
        GetWindowTextW(control, text, 512);
        return text;
    }
    std::vector<std::wstring> Values() const {
        std::vector<std::wstring> values;
        // The value labels have consecutive ids, the first row at kValueLabelId, so the result
        // follows the order of the rows.
        for (int row = 0; row < kResultRowCount; ++row) values.push_back(Text(kValueLabelId + row));
        return values;
    }

private:
    std::thread thread_;
    HWND hwnd_ = nullptr;
};

struct MenuItem {
    std::wstring caption;
    bool radio;
    bool checked;
};
std::vector<MenuItem> MenuItems(HWND window) {
    // The window answers with its menu handle as the message result; menu handles are usable from
    // any thread of the process.
    auto menu = reinterpret_cast<HMENU>(SendMessageW(window, kQueryDriveMenuMessage, 0, 0));
    std::vector<MenuItem> items;
    // For an invalid menu the count is -1, so the loop does not run and the list comes back empty.
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t caption[128] = {};
        MENUITEMINFOW info{};
        // GetMenuItemInfoW uses this size to tell which layout of the structure it was given, so
        // it must be set before the call.
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = caption;
        // On input this is the buffer size with the closing zero. The longest caption expected
        // here, the vendor reader's, has 88 characters and fits.
        info.cch = 128;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        // The radio mark is part of the item's type and the check is part of its state, hence the
        // two different fields.
        items.push_back({caption, (info.fType & MFT_RADIOCHECK) != 0, (info.fState & MFS_CHECKED) != 0});
    }
    return items;
}

std::string FileBytes(const std::filesystem::path& path) {
    // Binary mode keeps CR LF pairs and 0x1A bytes as they are. A file that cannot be opened gives
    // an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Utf16Le(const std::wstring& text) {
    std::string bytes;
    for (wchar_t unit : text) {
        // Low byte first: L"A" (0x0041) becomes 41 00, and 0x20AC becomes AC 20. No byte order
        // mark is added, so one in the file must come from the text itself.
        bytes.push_back(static_cast<char>(static_cast<unsigned>(unit) & 0xFF));
        bytes.push_back(static_cast<char>(static_cast<unsigned>(unit) >> 8));
    }
    return bytes;
}

// The time a report was written, read back from its date line ("Y/M/D  h:m:s").
platform::LocalTime ReportTime(const std::string& bytes) {
    std::wstring text;
    // Testing i + 1 leaves out an odd last byte and also covers empty input, where size() - 1
    // would wrap round to a huge number.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(
            static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    const std::wstring label = L"Date & Time           : ";
    const std::size_t at = text.find(label);
    platform::LocalTime t;
    // Without a date line the default time is returned.
    if (at == std::wstring::npos) return t;
    std::wistringstream in(text.substr(at + label.size()));
    // Takes the single '/' or ':' between two numbers; >> skips the blanks itself. "2024/5/6
    // 7:08:09" is read as 2024, 5, 6, 7, 8, 9.
    wchar_t separator;
    in >> t.year >> separator >> t.month >> separator >> t.day >> t.hour >> separator >> t.minute >> separator >>
        t.second;
    return t;
}

// The real library whose GetSmartInfo waits until the test opens the gate.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Open from the start, so calls pass straight through unless a test closes the gate.
    bool open = true;
    // Counts calls that have arrived, including those still waiting, and goes on counting until a
    // test sets it back.
    int entered = 0;
    // Set by GatedLibrary::Symbol before it hands out the gated function, so it is filled in by
    // the time that function can be called.
    SmartExports::NarrowResult real = nullptr;

    void Close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool WaitEntered(int count) {
        std::unique_lock lock(mutex);
        // The count is cumulative: WaitEntered(2) means that a second call has arrived, whether or
        // not the first has returned. False after 60 s.
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return entered >= count; });
    }
};
// Global because the replaced library function takes no argument through which it could be given a
// gate.
Gate gate;

unsigned int GatedGetSmartInfo() {
    {
        // The lock ends with this block, before the real function runs, so the test can use the
        // gate during the real call.
        std::unique_lock lock(gate.mutex);
        // Counted before the wait, so the test learns that a reading is held here while the gate
        // is still closed.
        ++gate.entered;
        gate.changed.notify_all();
        gate.changed.wait(lock, [] { return gate.open; });
    }
    return gate.real();
}

class GatedLibrary : public platform::DynamicLibrary {
public:
    // Owns the real library, which must stay loaded as long as the function addresses it gave out
    // are in use.
    explicit GatedLibrary(std::unique_ptr<platform::DynamicLibrary> real) : real_(std::move(real)) {}
    void* Symbol(const char* name) override {
        if (std::string(name) != "GetSmartInfo") return real_->Symbol(name);
        gate.real = reinterpret_cast<SmartExports::NarrowResult>(real_->Symbol(name));
        // A missing function stays missing: the caller gets null as from the real library, not a
        // gate with nothing behind it.
        return gate.real == nullptr ? nullptr : reinterpret_cast<void*>(&GatedGetSmartInfo);
    }

private:
    std::unique_ptr<platform::DynamicLibrary> real_;
};

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::SetEnvironment("CARVISK_SIM", test::DemoWorldPath());
        // Each test works on its own copy of the config, in a folder where the window can also
        // leave its ui.ini.
        std::filesystem::copy_file(std::filesystem::path(platform::ExecutableFolder()) / "config",
                                   scratch_.Native("config"));
        folder_ = scratch_.Path("");
        // Strips a closing separator, because the folder is later compared exactly with the one
        // the save dialog is given.
        if (!folder_.empty() && (folder_.back() == L'\\' || folder_.back() == L'/')) folder_.pop_back();
    }

    testing::ScratchFolder scratch_;
    std::wstring folder_;
    // The windows are locals of the test bodies, so they are gone before the fixture and these
    // dialogs are destroyed.
    RecordedDialogs dialogs_;
};

TEST_F(Win32WindowTest, ReadsSavesAndKeepsTheSelectionLikeAUser) {
    // What the core makes of the same drive, read beside the window.
    CDriveInfo drive(L"E:");
    drive.Refresh(platform::CurrentBackend().Volumes());
    // Uses the same config and the same library as the window, so a difference in the texts comes
    // from the window's side. The report comparison below points to this object, so it must live
    // until then.
    CSmartThread expected(drive, ToolConfig::Load(platform::CurrentBackend().Files(), folder_).FuncSel(),
                          SystemLibraryLoader(platform::ExecutableFolder()));
    expected.Execute();
    ASSERT_TRUE(expected.Succeeded()) << platform::Utf16ToSystemText(expected.LastError().Message());
    const ResultTexts expectedTexts = MakeResultTexts(ResultValuesOf(expected));

    WindowThread window(folder_, SystemLibraryLoader(platform::ExecutableFolder()), dialogs_);
    ASSERT_NE(window.Handle(), nullptr);
    // A fixed dialog-style window: 680 x 708 client pixels (this test program runs at 96 dpi),
    // system menu and minimise box, no sizing frame, no maximise box.
    RECT client;
    GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, 680);
    EXPECT_EQ(client.bottom, 708);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window.Handle(), GWL_STYLE));
    // The mask holds the wanted and the unwanted bits, so one comparison proves the first two set
    // and the other two clear.
    EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_MAXIMIZEBOX), WS_SYSMENU | WS_MINIMIZEBOX);
    // Detection starts without a click, and the menu is complete only once it has ended.
    ASSERT_TRUE(window.WaitIdle());
    const std::vector<MenuItem> items = MenuItems(window.Handle());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].caption, L"E:         ");
    EXPECT_EQ(items[1].caption, L"F:         ");
    // The demo world's vendor reader, by the name `carvisk scan` shows.
    EXPECT_EQ(items[2].caption,
              L"\\\\?\\usb#vid_1e3d&pid_2022#sim0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed} [vendor reader]");
    EXPECT_TRUE(items[0].radio && items[1].radio);
    EXPECT_TRUE(items[0].checked && !items[1].checked);  // Selected Index 0 without ui.ini
    EXPECT_EQ(window.Text(kDriveButtonId), L"E:         ");

    // Save before any reading: nothing to save, no dialog asked.
    window.Click(kSaveButtonId);
    EXPECT_EQ(dialogs_.Informations(), std::vector<std::wstring>{dialog_texts::kNotLoaded});
    EXPECT_TRUE(dialogs_.Asked().empty());

    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window.Handle(), kDetailsButtonId)));
    window.Click(kGetInfoButtonId);
    ASSERT_TRUE(window.WaitIdle());
    EXPECT_TRUE(dialogs_.Errors().empty());
    EXPECT_EQ(window.Values(), std::vector<std::wstring>(expectedTexts.begin(), expectedTexts.end()));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window.Handle(), kDetectButtonId)));

    // The details view: its own window over the main one, named after the drive.
    EXPECT_EQ(SendMessageW(window.Handle(), kQueryDetailsMessage, 0, 0), 0);
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(window.Handle(), kDetailsButtonId)));
    // A notification code of 0 in the high word is BN_CLICKED, so the id alone stands for a button
    // click.
    SendMessageW(window.Handle(), WM_COMMAND, kDetailsButtonId, 0);
    auto details = reinterpret_cast<HWND>(SendMessageW(window.Handle(), kQueryDetailsMessage, 0, 0));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(WindowThread::Text(details), L"Details: E:");
    EXPECT_EQ(GetWindow(details, GW_OWNER), window.Handle());

    // The report: a chosen name without extension gets ".txt"; its bytes are the core's report.
    dialogs_.AnswerSave(scratch_.Path("report"));
    window.Click(kSaveButtonId);
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    const std::wstring asked = dialogs_.Asked()[0];
    // Everything up to the last bar is compared, which leaves the proposed name out; of that only
    // the ending is checked, on the next line.
    EXPECT_EQ(asked.substr(0, asked.rfind(L'|') + 1), std::wstring(dialog_texts::kSaveTitle) + L"|" + folder_ + L"|");
    EXPECT_EQ(asked.substr(asked.size() - 4), L".txt");
    EXPECT_EQ(dialogs_.Informations().back(), dialog_texts::kSaveDone);
    const std::string bytes = FileBytes(scratch_.Native("report.txt"));
    ReportContent content;
    // Taken from the title bar so that the report comparison looks at the report alone; the title
    // is compared with the config separately below.
    content.appName = WindowThread::Text(window.Handle());
    // The test cannot know the second in which the window wrote the file, so it takes that from
    // the report and compares all the rest byte for byte.
    content.time = ReportTime(bytes);
    content.reading = &expected;
    content.shownResults = &expectedTexts;
    EXPECT_EQ(bytes, Utf16Le(ReportText(content)));
    EXPECT_EQ(content.appName, ToolConfig::Load(platform::CurrentBackend().Files(), folder_).versionName);

    // Choosing the second drive from the menu checks it alone; closing keeps it in ui.ini.
    SendMessageW(window.Handle(), WM_COMMAND, kDriveMenuCommand + 1, 0);
    const std::vector<MenuItem> after = MenuItems(window.Handle());
    EXPECT_TRUE(!after[0].checked && after[1].checked);
    EXPECT_EQ(window.Text(kDriveButtonId), L"F:         ");
    // Closing joins the window thread, so ui.ini is complete before it is loaded on the next line.
    window.Close();
    EXPECT_EQ(UiSettings::Load(platform::CurrentBackend().Files(), folder_).selectedIndex, 1);
}

// On the screen the test runs on (1024 x 800, and 1024 x 600 in tessaly_win32_small_screen): the
// window as designed where it fits, else the compact layout; every button and the details view
// inside the work area, and Escape closes the details view.
TEST_F(Win32WindowTest, EveryButtonAndTheDetailsViewStayOnTheScreen) {
    WindowThread window(folder_, SystemLibraryLoader(platform::ExecutableFolder()), dialogs_);
    ASSERT_NE(window.Handle(), nullptr);
    ASSERT_TRUE(window.WaitIdle());
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window.Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor));
    // The work area is the screen without the taskbar, so it can be lower than the screen itself.
    const RECT work = monitor.rcWork;
    const auto inside = [&work](HWND hwnd) {
        RECT at;
        GetWindowRect(hwnd, &at);
        // Right and bottom of a RECT lie just past the last pixel, so a window that ends exactly
        // at the edge still counts as inside.
        return at.left >= work.left && at.top >= work.top && at.right <= work.right && at.bottom <= work.bottom;
    };
    RECT client;
    GetClientRect(window.Handle(), &client);
    const bool large = work.bottom - work.top >= 800;
    EXPECT_EQ(client.bottom, large ? 708 : window_layout::kCompactLayout.clientHeight);
    EXPECT_TRUE(inside(window.Handle()));
    for (const int id : {kDetectButtonId, kGetInfoButtonId, kSaveButtonId, kDetailsButtonId}) {
        EXPECT_TRUE(inside(GetDlgItem(window.Handle(), id))) << "control " << id << " off the screen";
    }
    // The details button is enabled only after a reading.
    window.Click(kGetInfoButtonId);
    ASSERT_TRUE(window.WaitIdle());
    SendMessageW(window.Handle(), WM_COMMAND, kDetailsButtonId, 0);
    auto details = reinterpret_cast<HWND>(SendMessageW(window.Handle(), kQueryDetailsMessage, 0, 0));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(inside(details));
    SendMessageW(details, WM_KEYDOWN, VK_ESCAPE, 0);
    // Can be checked at once, because SendMessageW returns after the key has been handled.
    EXPECT_FALSE(IsWindow(details));
    window.Close();
}

TEST_F(Win32WindowTest, AFailedReadingShowsItsErrorAndEmptyRows) {
    // The library loads for the first reading only.
    auto loads = std::make_shared<int>(0);
    LibraryLoader loader = SystemLibraryLoader(platform::ExecutableFolder());
    // Keeps the original function, which the replacement assigned on the next line still has to
    // call.
    const auto open = loader.open;
    loader.open = [open, loads] { return ++*loads == 1 ? open() : std::unique_ptr<platform::DynamicLibrary>(); };
    WindowThread window(folder_, loader, dialogs_);
    ASSERT_TRUE(window.WaitIdle());
    window.Click(kGetInfoButtonId);
    ASSERT_TRUE(window.WaitIdle());
    // The first reading must fill the row, or the empty rows at the end would not show that the
    // failure cleared them.
    ASSERT_NE(window.Text(kValueLabelId), L"");
    window.Click(kGetInfoButtonId);
    ASSERT_TRUE(window.WaitIdle());
    EXPECT_EQ(dialogs_.Errors(), std::vector<std::wstring>{L"Error Code: FFFFFFFF\r\nLoad Carvisk.dll have failed \n"});
    EXPECT_EQ(window.Values(), std::vector<std::wstring>(kResultRowCount));
}

TEST_F(Win32WindowTest, DuringAReadingDetectIsIgnoredAndGetInfoWaitsForIt) {
    LibraryLoader loader = SystemLibraryLoader(platform::ExecutableFolder());
    const auto open = loader.open;
    loader.open = [open]() -> std::unique_ptr<platform::DynamicLibrary> {
        auto real = open();
        if (real == nullptr) return nullptr;
        return std::make_unique<GatedLibrary>(std::move(real));
    };
    // The gate outlives a test, so the count starts afresh, and the gate is closed before a window
    // can start a reading.
    gate.entered = 0;
    gate.Close();
    struct OpenAtEnd {
        ~OpenAtEnd() { gate.Open(); }  // a failing test never leaves the window waiting
    } openAtEnd;
    WindowThread window(folder_, loader, dialogs_);
    ASSERT_TRUE(window.WaitIdle());
    window.Click(kGetInfoButtonId);
    // From here the reading is held inside the library, so the busy state checked below cannot end
    // before the gate opens.
    ASSERT_TRUE(gate.WaitEntered(1));

    EXPECT_EQ(SendMessageW(window.Handle(), kQueryBusyMessage, 0, 0), kBusyReading);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window.Handle(), kDetectButtonId)));
    // Goes straight to the window and so past the disabled button, which tests that the window
    // itself refuses a detection.
    SendMessageW(window.Handle(), WM_COMMAND, kDetectButtonId, 0);
    EXPECT_EQ(SendMessageW(window.Handle(), kQueryBusyMessage, 0, 0), kBusyReading);  // no detection started
    EXPECT_EQ(MenuItems(window.Handle()).size(), 3u);

    // A second Get-Info click: the window waits for the running reading (it answers nothing
    // meanwhile), shows it, then reads again.
    HWND getInfo = GetDlgItem(window.Handle(), kGetInfoButtonId);
    // Posted, because the click is answered only after the running reading ends. SendMessageW
    // would block this thread, which is the one that has to open the gate.
    PostMessageW(getInfo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(getInfo, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    DWORD_PTR answer = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A result of 0 means no answer within 200 ms, which is the state looked for: the window is
    // now waiting. While it still answers, the loop asks again.
    while (SendMessageTimeoutW(window.Handle(), kQueryBusyMessage, 0, 0, SMTO_NORMAL, 200, &answer) != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the window never waited for the reading";
    }
    gate.Open();
    // The second arrival proves that the click led to a new reading and was not dropped.
    ASSERT_TRUE(gate.WaitEntered(2));
    ASSERT_TRUE(window.WaitIdle());
    EXPECT_TRUE(dialogs_.Errors().empty());
    EXPECT_EQ(window.Text(kValueLabelId), L"BiCS4 TLC");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window.Handle(), kDetectButtonId)));
}

TEST_F(Win32WindowTest, AProgramWithoutConfigShowsTheErrorMessageBoxAndEnds) {
    // The program alone in a folder: no `config` beside it.
    const std::filesystem::path program = scratch_.Native("alone") / "Tessaly.exe";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(std::filesystem::path(platform::ExecutableFolder()) / "Tessaly.exe", program);
    std::wstring expected;
    try {
        // Makes the same load fail here to learn the message. If it did not throw, the text would
        // stay empty and the check below would stop the test.
        ToolConfig::Load(platform::CurrentBackend().Files(), program.parent_path().wstring());
    } catch (const CError& error) {
        expected = error.Message();
    }
    ASSERT_NE(expected, L"");

    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets the string's own buffer; the
    // quotes keep a path with blanks together as one argument.
    ASSERT_TRUE(CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               program.parent_path().wstring().c_str(), &startup, &process));
    HWND box = nullptr;
    // Up to 3000 tries 10 ms apart, so about 30 s for the program to start and show its box.
    for (int i = 0; i < 3000 && box == nullptr; ++i) {
        box = FindWindowW(L"#32770", L"Error Message");  // the system's message box class
        if (box == nullptr) Sleep(10);
    }
    ASSERT_NE(box, nullptr);
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);  // the box's message text
    EXPECT_EQ(std::wstring(text), expected);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 1u);
    // Reached with the process still running when the wait above timed out; it is then ended so
    // that it does not outlive the test.
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 2);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Runs Tessaly.exe from the build's folder (the demo `config` and library beside it) with `options`;
// its exit code, or -1 when it did not end within a minute.
long RunTessaly(const std::wstring& options) {
    const std::filesystem::path program = std::filesystem::path(platform::ExecutableFolder()) / "Tessaly.exe";
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + options;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        program.parent_path().wstring().c_str(), &startup, &process)) {
        // Differs from -1, so a failed check tells a program that never started from one that did
        // not end.
        return -2;
    }
    long result = -1;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        result = static_cast<long>(exitCode);
    } else {
        TerminateProcess(process.hProcess, 2);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

// Width and height from a PNG file's header; zero when the file is no PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The 8-byte signature, then the first chunk's length, type, width and height of 4 bytes each:
    // 24 in all. A shorter file fails the read below.
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return {0, 0};
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return {0, 0};
    const auto big = [&](int at) {
        // PNG numbers have the high byte first: 00 00 02 A8 is 2 * 256 + 168 = 680. Widening
        // before the shift keeps a byte of 0x80 or more from overflowing an int.
        return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
               (std::uint32_t{head[at + 2]} << 8) | std::uint32_t{head[at + 3]};
    };
    return {big(16), big(20)};
}

TEST_F(Win32WindowTest, TheScreenshotOptionSavesWhatTheScreenShowsOrFailsWithoutAPicture) {
    const std::filesystem::path window = scratch_.Native("window.png");
    const std::filesystem::path details = scratch_.Native("details.png");
    const std::filesystem::path missing = scratch_.Native("missing.png");
    EXPECT_EQ(RunTessaly(L"--screenshot \"" + window.wstring() + L"\""), 0);
    EXPECT_EQ(PngSize(window), (std::pair<std::uint32_t, std::uint32_t>{window_layout::kClientWidth,
                                                                        window_layout::kRegularLayout.clientHeight}));
    // The details view of the second drive's reading instead of the window.
    EXPECT_EQ(RunTessaly(L"--screenshot \"" + details.wstring() + L"\" --details --drive 1"), 0);
    const auto detailsSize = PngSize(details);
    EXPECT_GT(detailsSize.first, 0u);
    // A different size shows that the picture is of the details view and not of the main window.
    EXPECT_NE(detailsSize, PngSize(window));
    // A drive the menu does not list reads nothing and pictures nothing.
    EXPECT_EQ(RunTessaly(L"--screenshot \"" + missing.wstring() + L"\" --drive 9"), 1);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(Win32WindowTest, ImageButtonsSwapTheirPicturesWithTheMouse) {
    WindowThread window(folder_, SystemLibraryLoader(platform::ExecutableFolder()), dialogs_);
    ASSERT_TRUE(window.WaitIdle());
    constexpr auto kOn = static_cast<LRESULT>(ShownPicture::Normal);
    constexpr auto kHl = static_cast<LRESULT>(ShownPicture::Hover);
    constexpr auto kDown = static_cast<LRESULT>(ShownPicture::Down);
    struct Case {
        int id;
        LRESULT afterRelease;
    };
    // Get-Info and Detect show their highlight again when released, Save its normal picture.
    for (const Case& c : {Case{kGetInfoButtonId, kHl}, Case{kSaveButtonId, kOn}, Case{kDetectButtonId, kHl}}) {
        SCOPED_TRACE(c.id);
        HWND button = GetDlgItem(window.Handle(), c.id);
        // Asks the button itself which picture it shows, so no pixels have to be compared.
        const auto shown = [button] { return SendMessageW(button, kShownPictureMessage, 0, 0); };
        EXPECT_EQ(shown(), kOn);
        SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        EXPECT_EQ(shown(), kHl);
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        EXPECT_EQ(shown(), kDown);
        // Released outside the button: no click, just the release picture.
        SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(-20, -20));
        EXPECT_EQ(shown(), c.afterRelease);
        // Sent by hand, as the mouse moves were, and it brings back the normal picture whatever
        // the release left.
        SendMessageW(button, WM_MOUSELEAVE, 0, 0);
        EXPECT_EQ(shown(), kOn);
    }
    EXPECT_TRUE(dialogs_.Informations().empty());  // no release counted as a click
    // The keyboard presses a button too.
    SendMessageW(GetDlgItem(window.Handle(), kSaveButtonId), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(dialogs_.Informations(), std::vector<std::wstring>{dialog_texts::kNotLoaded});
}

}  // namespace
}  // namespace carvisk::tool::win32ui
