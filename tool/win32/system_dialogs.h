// The dialogs of the Windows window: MessageBoxW and GetSaveFileNameW, owned by the main window.
#pragma once

#include <windows.h>
// windows.h names an old 16-bit call GetFreeSpace; the platform seam has a method of that name.
#undef GetFreeSpace

#include "tool/core/dialogs.h"

namespace carvisk::tool::win32ui {

class CSystemDialogs : public DialogService {
public:
    // The window the dialogs belong to, once it exists.
    void SetOwner(HWND owner) { owner_ = owner; }
    void ShowError(const std::wstring& text) override;
    void ShowInformation(const std::wstring& text) override;
    std::optional<std::wstring> AskSaveFileName(const std::wstring& title, const std::wstring& folder,
                                                const std::wstring& proposedName) override;

private:
    HWND owner_ = nullptr;
};

}  // namespace carvisk::tool::win32ui
