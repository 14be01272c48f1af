// tessaly: the desktop tool. Reads the library's `config` beside the program (its failure ends the
// start with an "Error Message" box), then shows the main window until it closes.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <string>

#include "common/error.h"
#include "platform/platform.h"
#include "tool/core/dialogs.h"
#include "tool/core/settings.h"
#include "tool/core/smart_library.h"
#include "tool/qt/details_dialog.h"
#include "tool/qt/dialogs.h"
#include "tool/qt/main_window.h"

namespace {

using carvisk::tool::TMainForm;

// What the screen shows of `widget`, else the widget drawn by itself; saved as PNG, then quit.
void SavePicture(QWidget& widget, const QString& file) {
    QPixmap picture;
    if (QScreen* screen = widget.screen(); screen != nullptr && QGuiApplication::platformName() == "xcb") {
        picture = screen->grabWindow(widget.winId());
    }
    const bool fromScreen = !picture.isNull() && picture.size() == widget.size();
    if (!fromScreen) picture = widget.grab();
    std::fprintf(stderr, "tessaly: window picture taken %s\n",
                 fromScreen ? "from the screen" : "by rendering the window");
    QApplication::exit(picture.save(file, "PNG") ? 0 : 1);
}

// --screenshot FILE: read the drive once the detection is done, save what the screen shows of the
// window (or, with --details, of the details view), and quit.
void ArrangeScreenshot(TMainForm& window, const QString& file, int drive, bool details) {
    window.Controller().ReadAfterDetection(drive);
    QObject::connect(&window, &TMainForm::readingFinished, &window, [&window, file, details] {
        // Let the filled rows paint before taking the picture.
        QTimer::singleShot(300, &window, [&window, file, details] {
            if (!details) {
                SavePicture(window, file);
                return;
            }
            auto* dialog = new carvisk::tool::DetailsDialog(window.Controller().DetailsTitle(),
                                                            window.Controller().Details(), &window);
            dialog->show();
            QTimer::singleShot(600, dialog, [dialog, file] { SavePicture(*dialog, file); });
        });
    });
}

// Whether the command line asks only for text: the help, the version, or the error of a command line
// that does not parse. The parser prints it and ends the program.
bool AsksForTextOnly(QCommandLineParser& parser, int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(arguments)) return true;
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
           parser.isSet(QStringLiteral("version"));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("tessaly"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARVISK_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tessaly: shows the S.M.A.R.T. health record of an SD card.\n"
                       "Reads `config` beside the program; keeps its settings in ui.ini there, or when installed in\n"
                       "$XDG_CONFIG_HOME/carvisk.\n"
                       "Set CARVISK_SIM to a world file to use a simulated world instead of real drives."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("Read the selected drive after start, save the window as a PNG "
                                                 "picture to <file> and quit. Messages go to standard error "
                                                 "instead of dialogs."),
                                  QStringLiteral("file"));
    QCommandLineOption drive(QStringLiteral("drive"),
                             QStringLiteral("With --screenshot: read the drive at <index> of the drive menu."),
                             QStringLiteral("index"), QStringLiteral("-1"));
    QCommandLineOption details(QStringLiteral("details"),
                               QStringLiteral("With --screenshot: picture the details view of the reading."));
    parser.addOption(screenshot);
    parser.addOption(drive);
    parser.addOption(details);
    if (AsksForTextOnly(parser, argc, argv)) {
        // QApplication needs a display and aborts without one; these texts need none.
        const QCoreApplication textOnly(argc, argv);
        parser.process(textOnly);
        return 0;
    }
    QApplication app(argc, argv);
    parser.process(app);
    const bool unattended = parser.isSet(screenshot);

    const std::wstring programFolder = carvisk::platform::ExecutableFolder();
    carvisk::platform::Backend& backend = carvisk::platform::CurrentBackend();
    const QString caption = QString::fromWCharArray(carvisk::tool::dialog_texts::kStartupErrorCaption);
    try {
        // Every file and drive call of a world that could not be loaded fails: say why, not which file.
        if (const std::string why = backend.WhyUnavailable(); !why.empty()) {
            throw carvisk::CError(carvisk::platform::SystemTextToUtf16("Tessaly cannot start: " + why));
        }
        const carvisk::tool::ToolConfig config = carvisk::tool::ToolConfig::Load(backend.Files(), programFolder);
        carvisk::tool::ConsoleDialogs consoleDialogs;
        carvisk::tool::QtDialogs windowDialogs(nullptr);
        carvisk::tool::DialogService& dialogs =
            unattended ? static_cast<carvisk::tool::DialogService&>(consoleDialogs) : windowDialogs;
        TMainForm window(backend, programFolder, config, carvisk::tool::SystemLibraryLoader(programFolder), dialogs);
        windowDialogs.SetParent(&window);
        if (unattended) {
            ArrangeScreenshot(window, parser.value(screenshot), parser.value(drive).toInt(), parser.isSet(details));
        }
        window.show();
        return QApplication::exec();
    } catch (const carvisk::CError& error) {
        const QString message = QString::fromStdWString(error.Message());
        if (unattended) {
            // Nobody to press OK: the message goes to standard error.
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(message));
        } else {
            QMessageBox box(QMessageBox::Critical, caption, message, QMessageBox::Ok);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        }
    } catch (const std::exception& error) {
        // Any other failure: the same box, without a message.
        if (unattended) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), error.what());
        } else {
            QMessageBox::critical(nullptr, caption, QString(), QMessageBox::Ok);
        }
    }
    return 1;
}
