// The system dialogs of the Windows window, answered by the test as a person would: the message
// boxes' text, caption and OK button, and the save dialog's title, proposed name, first filter and
// result.
#include "tool/win32/system_dialogs.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>

#include "tests/common/scratch_folder.h"

namespace carvisk::tool::win32ui {
namespace {

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK MatchTitle(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    if (IsWindowVisible(hwnd) && search->title == text) search->found = hwnd;
    return search->found == nullptr;
}

BOOL CALLBACK Cancel(HWND hwnd, LPARAM) {
    PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// The dialog of `title` that the thread `threadId` shows; null after 30 s.
HWND FindDialog(DWORD threadId, const std::wstring& title) {
    Search search{title};
    for (int i = 0; i < 3000 && search.found == nullptr; ++i) {
        EnumThreadWindows(threadId, &MatchTitle, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) Sleep(10);
    }
    return search.found;
}

// Whatever the thread still shows is closed, so that a failing test never hangs.
void CloseAll(DWORD threadId) { EnumThreadWindows(threadId, &Cancel, 0); }

TEST(SystemDialogs, MessageBoxesShowTheTextAndCloseWithOk) {
    struct Case {
        bool error;
        const wchar_t* caption;
    };
    for (const Case& c : {Case{true, L"Error"}, Case{false, L"Information"}}) {
        CSystemDialogs dialogs;
        std::promise<DWORD> started;
        std::thread shower([&] {
            started.set_value(GetCurrentThreadId());
            if (c.error) {
                dialogs.ShowError(L"Error Code: 2001\r\nNo available drives inserted.");
            } else {
                dialogs.ShowInformation(L"Save File Done!");
            }
        });
        const DWORD threadId = started.get_future().get();
        HWND box = FindDialog(threadId, c.caption);
        EXPECT_NE(box, nullptr) << "no box captioned " << platform::Utf16ToSystemText(c.caption);
        if (box != nullptr) {
            wchar_t text[512] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 512);  // the box's message text
            EXPECT_EQ(std::wstring(text),
                      c.error ? L"Error Code: 2001\r\nNo available drives inserted." : L"Save File Done!");
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        } else {
            CloseAll(threadId);
        }
        shower.join();
    }
}

TEST(SystemDialogs, SaveDialogProposesTheNameInTheFolderAndGivesTheChoice) {
    testing::ScratchFolder scratch;
    std::wstring folder = scratch.Path("");
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    for (const bool accept : {false, true}) {
        CSystemDialogs dialogs;
        std::promise<DWORD> started;
        std::optional<std::wstring> chosen;
        std::thread asker([&] {
            started.set_value(GetCurrentThreadId());
            chosen = dialogs.AskSaveFileName(L"Select Location To Save File", folder, L"2016_8_3_9_5_7.txt");
        });
        const DWORD threadId = started.get_future().get();
        HWND dialog = FindDialog(threadId, L"Select Location To Save File");
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            wchar_t name[512] = {};
            // The file name box: an edit (edt1) or, in the explorer style, a combo box (cmb13).
            if (GetDlgItemTextW(dialog, 0x47C, name, 512) == 0) GetDlgItemTextW(dialog, 0x480, name, 512);
            EXPECT_EQ(std::wstring(name), L"2016_8_3_9_5_7.txt");
            wchar_t type[128] = {};
            GetDlgItemTextW(dialog, 0x470, type, 128);  // the file type box (cmb1): the first filter
            EXPECT_EQ(std::wstring(type), L"Txt files (*.txt)");
            PostMessageW(dialog, WM_COMMAND, accept ? IDOK : IDCANCEL, 0);
        } else {
            CloseAll(threadId);
        }
        asker.join();
        if (!accept) {
            EXPECT_FALSE(chosen.has_value());
        } else {
            ASSERT_TRUE(chosen.has_value());
            EXPECT_EQ(std::filesystem::path(*chosen).filename().wstring(), L"2016_8_3_9_5_7.txt");
            EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(*chosen).parent_path(),
                                                    std::filesystem::path(folder)));
        }
    }
}

}  // namespace
}  // namespace carvisk::tool::win32ui
