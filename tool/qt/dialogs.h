// The window's dialogs behind a small interface, so that tests answer them instead of a person.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace carvisk::tool {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal error message with one OK button.
    virtual void ShowError(const QString& text) = 0;
    // A modal information message with one OK button.
    virtual void ShowInformation(const QString& text) = 0;
    // The save-file dialog; nullopt when the user cancels. Never asks before overwriting.
    virtual std::optional<QString> AskSaveFileName(const QString& title, const QString& folder,
                                                   const QString& proposedName) = 0;
};

// Qt's message boxes and file dialog.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    // The window the dialogs belong to, once it exists.
    void SetParent(QWidget* parent) { parent_ = parent; }
    void ShowError(const QString& text) override;
    void ShowInformation(const QString& text) override;
    std::optional<QString> AskSaveFileName(const QString& title, const QString& folder,
                                           const QString& proposedName) override;

private:
    QWidget* parent_;
};

// Non-interactive runs (the screenshot switch): messages go to standard error, saving is refused.
class ConsoleDialogs : public Dialogs {
public:
    void ShowError(const QString& text) override;
    void ShowInformation(const QString& text) override;
    std::optional<QString> AskSaveFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

}  // namespace carvisk::tool
