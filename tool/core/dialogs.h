// The window's dialogs behind a small interface in plain wide text, so that any front end shows them
// with its own toolkit and a test answers them instead of a person; and the texts the dialogs show.
#pragma once

#include <optional>
#include <string>

#include "common/error_codes.h"

namespace carvisk::tool {

class DialogService {
public:
    virtual ~DialogService() = default;
    // A modal error message with one OK button.
    virtual void ShowError(const std::wstring& text) = 0;
    // A modal information message with one OK button.
    virtual void ShowInformation(const std::wstring& text) = 0;
    // The save-file dialog with the filter of kSaveFilter, its first entry selected; nullopt when the
    // user cancels. Never asks before overwriting.
    virtual std::optional<std::wstring> AskSaveFileName(const std::wstring& title, const std::wstring& folder,
                                                        const std::wstring& proposedName) = 0;
};

// Unattended runs (--screenshot): messages go to standard error as UTF-8, saving is refused.
class ConsoleDialogs : public DialogService {
public:
    void ShowError(const std::wstring& text) override;
    void ShowInformation(const std::wstring& text) override;
    std::optional<std::wstring> AskSaveFileName(const std::wstring&, const std::wstring&,
                                                const std::wstring&) override {
        return std::nullopt;
    }
};

namespace dialog_texts {
inline constexpr const wchar_t* kSaveTitle = L"Select Location To Save File";
// Pairs of description and pattern, separated by "|".
inline constexpr const wchar_t* kSaveFilter = L"Txt files (*.txt)|*.txt|All files (*.*)|*.*";
inline constexpr const wchar_t* kNotLoaded = L"Can't save file because the SMART has not yet loaded.";
inline constexpr const wchar_t* kNotSaved = L"File not saved";
inline constexpr const wchar_t* kSaveDone = L"Save File Done!";
inline constexpr const wchar_t* kNoDrives = L"No available drives inserted.";
inline constexpr const wchar_t* kNoDriveSelected = error_text::kNoDriveSelected;
inline constexpr int kNoDriveCode = error_code::kNoDriveSelected;
// The caption of the box that ends a start-up whose `config` cannot be read.
inline constexpr const wchar_t* kStartupErrorCaption = L"Error Message";
}  // namespace dialog_texts

// A "|"-separated filter as the system's file dialogs take it: every part ends with a NUL, and the
// list with one more. The result's size() counts them all.
std::wstring NulSeparatedFilter(const std::wstring& filter);

}  // namespace carvisk::tool
