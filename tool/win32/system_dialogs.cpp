/*
 * Shows modal message boxes and a save dialog for the window held in owner_; while that is null
 * they open without an owner. Each call blocks until the user has answered.
 */
#include "tool/win32/system_dialogs.h"

#include <commdlg.h>

#include <vector>

namespace carvisk::tool::win32ui {

void CSystemDialogs::ShowError(const std::wstring& text) {
    MessageBoxW(owner_, text.c_str(), L"Error", MB_OK | MB_ICONERROR);
}

void CSystemDialogs::ShowInformation(const std::wstring& text) {
    MessageBoxW(owner_, text.c_str(), L"Information", MB_OK | MB_ICONINFORMATION);
}

std::optional<std::wstring> CSystemDialogs::AskSaveFileName(const std::wstring& title, const std::wstring& folder,
                                                            const std::wstring& proposedName) {
    // Kept in a local variable because the dialog structure holds just a pointer to it, which must
    // stay valid until GetSaveFileNameW returns.
    const std::wstring filter = NulSeparatedFilter(dialog_texts::kSaveFilter);
    // Room for long paths; the proposed name is the dialog's starting text.
    std::vector<wchar_t> file(32768, L'\0');
    // Copies at most 32767 characters, so the zero-filled buffer keeps its terminator.
    proposedName.copy(file.data(), file.size() - 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.c_str();
    dialog.lpstrTitle = title.c_str();
    // No OFN_OVERWRITEPROMPT: an existing report is replaced without asking.
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Cancelling and a failure of the dialog both come back as no name.
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    return std::wstring(file.data());
}

}  // namespace carvisk::tool::win32ui
