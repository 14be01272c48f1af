#include "tool/qt/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>

namespace carvisk::tool {

namespace {

// Messages may carry a card's or a file system's text: shown as plain text, never as markup.
void ShowPlain(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void QtDialogs::ShowError(const QString& text) {
    ShowPlain(parent_, QMessageBox::Critical, QStringLiteral("Error"), text);
}

void QtDialogs::ShowInformation(const QString& text) {
    ShowPlain(parent_, QMessageBox::Information, QStringLiteral("Information"), text);
}

std::optional<QString> QtDialogs::AskSaveFileName(const QString& title, const QString& folder,
                                                  const QString& proposedName) {
    QString selectedFilter = QStringLiteral("Txt files (*.txt)");
    const QString chosen = QFileDialog::getSaveFileName(parent_, title, QDir(folder).filePath(proposedName),
                                                        QStringLiteral("Txt files (*.txt);;All files (*.*)"),
                                                        &selectedFilter, QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

void ConsoleDialogs::ShowError(const QString& text) { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }

void ConsoleDialogs::ShowInformation(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

}  // namespace carvisk::tool
