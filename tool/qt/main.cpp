// tessaly: the desktop tool. Reads the library's `config` beside the program (its failure ends the
// start with an "Error Message" box), then shows the main window until it closes.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "common/error.h"
#include "platform/platform.h"
#include "tool/core/settings.h"
#include "tool/core/smart_library.h"
#include "tool/qt/dialogs.h"
#include "tool/qt/main_window.h"

namespace {

using carvisk::tool::TMainForm;

// --screenshot FILE: read the selected drive once the detection is done, save what the screen
// shows of the window, and quit (used by the test that looks at the window under Xvfb).
void ArrangeScreenshot(TMainForm& window, const QString& file) {
    QObject::connect(&window, &TMainForm::detectionFinished, &window, [&window] { window.GetSmartInfoBtnClick(); });
    QObject::connect(&window, &TMainForm::readingFinished, &window, [&window, file] {
        // Let the filled rows paint before taking the picture.
        QTimer::singleShot(300, &window, [&window, file] {
            QPixmap picture;
            if (QScreen* screen = window.screen(); screen != nullptr && QGuiApplication::platformName() == "xcb") {
                picture = screen->grabWindow(window.winId());
            }
            const bool fromScreen = !picture.isNull() && picture.size() == window.size();
            if (!fromScreen) picture = window.grab();
            std::fprintf(stderr, "tessaly: window picture taken %s\n",
                         fromScreen ? "from the screen" : "by rendering the window");
            const bool saved = picture.save(file, "PNG");
            QApplication::exit(saved ? 0 : 1);
        });
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessaly"));
    QApplication::setApplicationVersion(QStringLiteral(CARVISK_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tessaly: shows the S.M.A.R.T. health record of an SD card.\n"
                       "Reads `config` beside the program; keeps its settings in ui.ini there.\n"
                       "Set CARVISK_SIM to a world file to use a simulated world instead of real drives."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("Read the selected drive after start, save the window as a PNG "
                                                 "picture to <file> and quit. Messages go to standard error "
                                                 "instead of dialogs."),
                                  QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.process(app);

    const std::wstring programFolder = carvisk::platform::ExecutableFolder();
    carvisk::platform::Backend& backend = carvisk::platform::CurrentBackend();
    try {
        const carvisk::tool::ToolConfig config = carvisk::tool::ToolConfig::Load(backend.Files(), programFolder);
        carvisk::tool::ConsoleDialogs consoleDialogs;
        carvisk::tool::QtDialogs windowDialogs(nullptr);
        carvisk::tool::Dialogs& dialogs =
            parser.isSet(screenshot) ? static_cast<carvisk::tool::Dialogs&>(consoleDialogs) : windowDialogs;
        TMainForm window(backend, programFolder, config, carvisk::tool::SystemLibraryLoader(programFolder), dialogs);
        windowDialogs.SetParent(&window);
        if (parser.isSet(screenshot)) ArrangeScreenshot(window, parser.value(screenshot));
        window.show();
        return QApplication::exec();
    } catch (const carvisk::CError& error) {
        const QString message = QString::fromStdWString(error.Message());
        if (parser.isSet(screenshot)) {
            // Nobody to press OK: the message goes to standard error.
            std::fprintf(stderr, "Error Message: %s\n", qPrintable(message));
        } else {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Error Message"), message, QMessageBox::Ok);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        }
    } catch (const std::exception& error) {
        if (parser.isSet(screenshot)) {
            std::fprintf(stderr, "%s\n", error.what());
        } else {
            QMessageBox::critical(nullptr, QString(), QString(), QMessageBox::Ok);
        }
    }
    return 1;
}
