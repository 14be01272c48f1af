// Tessaly for Windows. Reads the library's `config` beside the program (its failure ends the start
// with an "Error Message" box), then shows the main window until it closes.
// --read-at-start: read the selected drive as soon as the first detection completes; with
// --drive=N the drive at menu index N instead; with --details, then open the details view.
#include <windows.h>
// windows.h names an old 16-bit call GetFreeSpace; the platform seam has a method of that name.
#undef GetFreeSpace

#include <commctrl.h>
#include <objbase.h>

#include <cwchar>
#include <exception>
#include <string>

#include "common/error.h"
#include "platform/platform.h"
#include "tool/core/dialogs.h"
#include "tool/core/settings.h"
#include "tool/core/smart_library.h"
#include "tool/win32/main_window.h"
#include "tool/win32/system_dialogs.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    using namespace carvisk;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The pictures are decoded through COM.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 1;
    try {
        const std::wstring programFolder = platform::ExecutableFolder();
        platform::Backend& backend = platform::CurrentBackend();
        // Every file and drive call of a world that could not be loaded fails: say why, not which file.
        if (const std::string why = backend.WhyUnavailable(); !why.empty()) {
            throw CError(platform::SystemTextToUtf16("Tessaly cannot start: " + why));
        }
        const tool::ToolConfig config = tool::ToolConfig::Load(backend.Files(), programFolder);
        tool::win32ui::CSystemDialogs dialogs;
        tool::win32ui::TMainForm window(backend, programFolder, config, tool::SystemLibraryLoader(programFolder),
                                        dialogs);
        const wchar_t* commandLine = GetCommandLineW();
        if (std::wcsstr(commandLine, L"--read-at-start") != nullptr) {
            const wchar_t* drive = std::wcsstr(commandLine, L"--drive=");
            window.ReadAfterFirstDetection(
                drive != nullptr ? static_cast<int>(std::wcstol(drive + 8, nullptr, 10)) : -1,
                std::wcsstr(commandLine, L"--details") != nullptr);
        }
        HWND hwnd = window.Create(instance, show);
        if (hwnd != nullptr) {
            dialogs.SetOwner(hwnd);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                if (!IsDialogMessageW(hwnd, &message)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            result = 0;
        }
    } catch (const CError& error) {
        MessageBoxW(nullptr, error.Message().c_str(), tool::dialog_texts::kStartupErrorCaption, MB_OK | MB_ICONERROR);
    } catch (const std::exception&) {
        // Any other failure: the same box, without a message.
        MessageBoxW(nullptr, L"", tool::dialog_texts::kStartupErrorCaption, MB_OK | MB_ICONERROR);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}
