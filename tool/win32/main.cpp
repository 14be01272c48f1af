// Tessaly for Windows. Reads the library's `config` beside the program (its failure ends the start
// with an "Error Message" box), then shows the main window until it closes. The unattended options
// are the core's (tool/core/start_up.h), as in the Qt view: --screenshot FILE, --read-at-start,
// --drive N, --details.
#include <windows.h>
// windows.h names an old 16-bit call GetFreeSpace; the platform seam has a method of that name.
#undef GetFreeSpace

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "tool/core/dialogs.h"
#include "tool/core/settings.h"
#include "tool/core/smart_library.h"
#include "tool/core/start_up.h"
#include "tool/win32/main_window.h"
#include "tool/win32/system_dialogs.h"

namespace {

std::vector<std::wstring> CommandLineArguments() {
    std::vector<std::wstring> arguments;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.emplace_back(words[i]);
    LocalFree(words);
    return arguments;
}

// An unattended run has nobody to press OK: its messages go to standard error.
void Report(bool unattended, const std::wstring& message) {
    if (unattended) {
        std::fprintf(
            stderr, "%s: %s\n",
            carvisk::platform::utf8::FromUtf16Replacing(carvisk::tool::dialog_texts::kStartupErrorCaption).c_str(),
            carvisk::platform::utf8::FromUtf16Replacing(message).c_str());
    } else {
        MessageBoxW(nullptr, message.c_str(), carvisk::tool::dialog_texts::kStartupErrorCaption, MB_OK | MB_ICONERROR);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    using namespace carvisk;
    const tool::ParsedStartOptions start = tool::ParseStartOptions(CommandLineArguments());
    const bool unattended = start.options.Unattended();
    if (!start.error.empty()) {
        Report(true, start.error);
        if (!unattended) MessageBoxW(nullptr, start.error.c_str(), L"Tessaly", MB_OK | MB_ICONERROR);
        return 1;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The pictures are decoded, and the screenshot encoded, through COM.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 1;
    try {
        const std::wstring programFolder = platform::ExecutableFolder();
        platform::Backend& backend = platform::CurrentBackend();
        const tool::ToolConfig config = tool::PrepareStart(backend, programFolder);
        tool::ConsoleDialogs consoleDialogs;
        tool::win32ui::CSystemDialogs windowDialogs;
        tool::DialogService& dialogs = unattended ? static_cast<tool::DialogService&>(consoleDialogs) : windowDialogs;
        tool::win32ui::TMainForm window(backend, programFolder, config, tool::SystemLibraryLoader(programFolder),
                                        dialogs);
        window.Controller().UseHistoryFolder(start.options.historyFolder);
        if (start.options.readAtStart) window.ReadAfterFirstDetection(start.options.drive, start.options.details);
        if (unattended) window.ScreenshotAfterReading(start.options.screenshot);
        HWND hwnd = window.Create(instance, show);
        if (hwnd != nullptr) {
            windowDialogs.SetOwner(hwnd);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                if (!IsDialogMessageW(hwnd, &message)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            result = window.ExitStatus();
        }
    } catch (const CError& error) {
        Report(unattended, error.Message());
    } catch (const std::exception&) {
        // Any other failure: the same box, without a message.
        Report(unattended, L"");
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}
