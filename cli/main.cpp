// carvisk: command-line front end. Each command group lives in its own file (see commands.h).
#include <exception>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "common/error.h"
#include "platform/platform.h"

#ifndef CARVISK_VERSION
#define CARVISK_VERSION "unknown"
#endif

namespace {

int Run(int argc, char** argv) {
    CLI::App app{"Carvisk: reads the health record that an SD card's controller keeps about its flash.", "carvisk"};
    app.set_version_flag("--version", std::string("carvisk ") + CARVISK_VERSION);
    app.require_subcommand(1);
    // Paths such as /home/x.ini are arguments, not Windows-style "/option" switches.
    app.allow_windows_style_options(false);
    app.footer(
        "Reading a card:\n"
        "  carvisk read DRIVE [--smart-version 2|3] [--func-sel N] [--config FILE]\n"
        "      Reads the card's SMART record and prints every value. DRIVE is a block device such as\n"
        "      /dev/sdb1 (Linux) or a drive such as E: (Windows, simulated worlds). Set CARVISK_SIM to a\n"
        "      world file to read simulated cards.\n"
        "Configuration commands:\n"
        "  carvisk config decode FILE [-o OUT]\n"
        "      Unscrambles the library configuration file FILE (normally 'config' beside the program)\n"
        "      and prints its text as UTF-8, or writes it to OUT.\n"
        "  carvisk config encode IN OUT\n"
        "      Scrambles the INI text IN (UTF-8, or UTF-16LE with a byte-order mark) into OUT, the\n"
        "      form the library reads. IN must parse, and OUT may not be IN itself.");

    carvisk::cli::CommandAction action;
    carvisk::cli::AddReadCommand(app, action);
    carvisk::cli::AddConfigCommands(app, action);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    try {
        return action ? action() : 1;
    } catch (const carvisk::CError& e) {
        carvisk::cli::WriteErrorLine(e.GetMessageCopy());
    } catch (const std::exception& e) {
        carvisk::cli::WriteErrorLine(L"[Error] : " + carvisk::platform::NarrowToUtf16(e.what()));
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (...) {
        // Only building the command line itself can get here (out of memory): report failure.
        return 1;
    }
}
