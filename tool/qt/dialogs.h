// The window's dialogs in Qt, and their stand-in for runs without a person.
#pragma once

#include <optional>
#include <string>

#include "tool/core/dialogs.h"

class QWidget;

namespace carvisk::tool {

// Qt's message boxes and file dialog.
class QtDialogs : public DialogService {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    // The window the dialogs belong to, once it exists.
    void SetParent(QWidget* parent) { parent_ = parent; }
    void ShowError(const std::wstring& text) override;
    void ShowInformation(const std::wstring& text) override;
    std::optional<std::wstring> AskSaveFileName(const std::wstring& title, const std::wstring& folder,
                                                const std::wstring& proposedName) override;

private:
    QWidget* parent_;
};

}  // namespace carvisk::tool
