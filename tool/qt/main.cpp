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
#include <vector>

#include "common/error.h"
#include "platform/platform.h"
#include "tool/core/dialogs.h"
#include "tool/core/settings.h"
#include "tool/core/smart_library.h"
#include "tool/core/start_up.h"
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
        // An asked drive the menu does not list: its error went to standard error, and no picture.
        if (!window.Controller().StartFailure().empty()) {
            QApplication::exit(1);
            return;
        }
        // Let the filled rows paint before taking the picture.
        QTimer::singleShot(300, &window, [&window, file, details] {
            if (!details) {
                SavePicture(window, file);
                return;
            }
            auto* dialog =
                new carvisk::tool::DetailsDialog(window.Controller().DetailsTitle(), window.Controller().Details(),
                                                 window.Controller().HistoryChart(), &window);
            dialog->show();
            QTimer::singleShot(600, dialog, [dialog, file] { SavePicture(*dialog, file); });
        });
    });
}

// --read-at-start --details: the details view opens once the reading shows.
void ShowDetailsAfterReading(TMainForm& window) {
    QObject::connect(
        &window, &TMainForm::readingFinished, &window,
        [&window] {
            if (!window.Controller().HasReading()) return;
            auto* dialog =
                new carvisk::tool::DetailsDialog(window.Controller().DetailsTitle(), window.Controller().Details(),
                                                 window.Controller().HistoryChart(), &window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
        },
        Qt::SingleShotConnection);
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
    // The unattended options are the core's, in its order and words; Qt's parser prints the help.
    for (const carvisk::tool::StartOptionText& text : carvisk::tool::StartOptionTexts()) {
        parser.addOption(QCommandLineOption(QString::fromWCharArray(text.name),
                                            QString::fromWCharArray(text.description),
                                            QString::fromWCharArray(text.valueName)));
    }
    if (AsksForTextOnly(parser, argc, argv)) {
        // QApplication needs a display and aborts without one; these texts need none.
        const QCoreApplication textOnly(argc, argv);
        parser.process(textOnly);
        return 0;
    }
    QApplication app(argc, argv);
    parser.process(app);
    std::vector<std::wstring> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) arguments.push_back(argument.toStdWString());
    const carvisk::tool::ParsedStartOptions start = carvisk::tool::ParseStartOptions(arguments);
    if (!start.error.empty()) {
        std::fprintf(stderr, "tessaly: %s\n", qPrintable(QString::fromStdWString(start.error)));
        return 1;
    }
    const bool unattended = start.options.Unattended();

    const std::wstring programFolder = carvisk::platform::ExecutableFolder();
    carvisk::platform::Backend& backend = carvisk::platform::CurrentBackend();
    const QString caption = QString::fromWCharArray(carvisk::tool::dialog_texts::kStartupErrorCaption);
    try {
        const carvisk::tool::ToolConfig config = carvisk::tool::PrepareStart(backend, programFolder);
        carvisk::tool::ConsoleDialogs consoleDialogs;
        carvisk::tool::QtDialogs windowDialogs(nullptr);
        carvisk::tool::DialogService& dialogs =
            unattended ? static_cast<carvisk::tool::DialogService&>(consoleDialogs) : windowDialogs;
        TMainForm window(backend, programFolder, config, carvisk::tool::SystemLibraryLoader(programFolder), dialogs);
        windowDialogs.SetParent(&window);
        window.Controller().UseHistoryFolder(start.options.historyFolder);
        if (unattended) {
            ArrangeScreenshot(window, QString::fromStdWString(start.options.screenshot), start.options.drive,
                              start.options.details);
        } else if (start.options.readAtStart) {
            window.Controller().ReadAfterDetection(start.options.drive);
            if (start.options.details) ShowDetailsAfterReading(window);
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
