/*
 * Shows the core's messages and its save question as modal Qt dialogs over parent_, converting
 * texts between std::wstring and QString on the way. Each call returns only after the dialog has
 * closed.
 */
#include "tool/qt/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "tool/qt/qt_text.h"

namespace carvisk::tool {

namespace {

// "Txt files (*.txt)|*.txt|All files (*.*)|*.*" as Qt writes it: "Txt files (*.txt);;All files (*.*)".
QStringList QtFilters(const std::wstring& filter) {
    const QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Takes the even parts, the labels; Qt reads the patterns from the parentheses inside them.
    // Four parts give entries 0 and 2, and a last part without a partner is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters << parts[i];
    return filters;
}

// Messages may carry a card's or a file system's text: shown as plain text, never as markup.
void ShowPlain(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void QtDialogs::ShowError(const std::wstring& text) {
    ShowPlain(parent_, QMessageBox::Critical, QStringLiteral("Error"), Q(text));
}

void QtDialogs::ShowInformation(const std::wstring& text) {
    ShowPlain(parent_, QMessageBox::Information, QStringLiteral("Information"), Q(text));
}

std::optional<std::wstring> QtDialogs::AskSaveFileName(const std::wstring& title, const std::wstring& folder,
                                                       const std::wstring& proposedName) {
    const QStringList filters = QtFilters(dialog_texts::kSaveFilter);
    QString selectedFilter = filters.value(0);
    // DontConfirmOverwrite makes the dialog return an existing file's name without asking, so
    // replacing a file is for the caller to decide.
    const QString chosen = QFileDialog::getSaveFileName(parent_, Q(title), QDir(Q(folder)).filePath(Q(proposedName)),
                                                        filters.join(QStringLiteral(";;")), &selectedFilter,
                                                        QFileDialog::DontConfirmOverwrite);
    // Qt returns an empty name when the dialog is cancelled.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdWString();
}

}  // namespace carvisk::tool
