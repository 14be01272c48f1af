// The command tree of carvisk: every command, the program's help and its exit on a parse error.
#include "cli/command_tree.h"

#include <exception>
#include <string>

#include "cli/card_outcome.h"
#include "cli/command_footers.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "common/error.h"
#include "platform/platform.h"

#ifndef CARVISK_VERSION
// Used when the build defines no version; --version then prints "carvisk unknown".
#define CARVISK_VERSION "unknown"
#endif

namespace carvisk::cli {

// Parsing only selects the work. A command's callback stores a function in action, as card-slot
// does, and that function runs after the parse has succeeded, so its errors are handled apart from
// command line errors. The result is the process's exit status.
int RunCommandLine(int argc, char** argv) {
    CLI::App app{"Carvisk: reads the health record that an SD card's controller keeps about its flash.", "carvisk"};
    app.set_version_flag("--version", std::string("carvisk ") + CARVISK_VERSION);
    // Exactly one command is required, so running the program with none is a parse error and ends
    // with 1.
    app.require_subcommand(1);
    // Paths such as /home/x.ini are arguments, not Windows-style "/option" switches.
    app.allow_windows_style_options(false);
    app.footer(
        "Reading cards:\n"
        "  carvisk read DRIVE... | --all [--json] [--prometheus FILE] [--smart-version 2|3] [--config FILE]\n"
        "      Reads the cards' SMART records, in parallel, and prints every value with a health verdict.\n"
        "      DRIVE is a block device such as /dev/sdb1 (Linux), a drive such as E: (Windows,\n"
        "      simulated worlds) or a vendor reader as 'carvisk scan' names it (usb:VID:PID:SERIAL).\n"
        "      Set CARVISK_SIM to a world file to read simulated cards.\n"
        "  carvisk recover DRIVE [--journal DIR]\n"
        "      Every read keeps the card's sector 0 in a journal (--journal DIR, default the user's state\n"
        "      folder) until it is restored. After a read that was killed, recover writes it back.\n"
        "  carvisk history CARD [--history DIR] [--life-warn PERCENT]\n"
        "      Shows how the card's life, bad blocks and erases moved over the readings that\n"
        "      'read --history DIR' kept, and estimates when life remaining reaches the threshold.\n"
        "  carvisk scan [--json]\n"
        "      Lists the drives and vendor readers the system sees. Never writes to a card.\n"
        "  carvisk system-disk DEVICE\n"
        "      Exit 0 when DEVICE lies on a disk of the running system or that cannot be told (udev).\n"
        "  carvisk card-slot DEVICE\n"
        "      Exit 0 only when DEVICE lies on an SD card slot and on no system disk (udev).\n"
        "Configuration commands:\n"
        "  carvisk config decode FILE [-o OUT]\n"
        "      Unscrambles the library configuration file FILE (normally 'config' beside the program)\n"
        "      and prints its text as UTF-8, or writes it to OUT.\n"
        "  carvisk config encode IN OUT\n"
        "      Scrambles the INI text IN (UTF-8, or UTF-16LE with a byte-order mark) into OUT, the\n"
        "      form the library reads. IN must parse, and OUT may not be IN itself.\n"
        "'carvisk COMMAND --help' and the man page carvisk-COMMAND(1) describe each command.\n\n"
        "Exit status (bits, OR-ed over all cards; each command's --help lists its own):\n"
        "   1  command line error\n"
        "   2  device could not be opened\n"
        "   4  SMART reading failed or its values are implausible\n"
        "   8  life remaining at or below --life-warn\n"
        "  16  bad or spare blocks past their thresholds\n"
        "  32  blocks past the rated P/E cycles (--worn-block-warn)\n"
        "  64  an output file (--prometheus, --report, --history, --trace) could not be written\n"
        " 128  a card's verdict is failing (--life-fail, --spare-fail, implausible values)");

    // Stays empty until a callback fills it. The callbacks hold a reference to it, so it has to
    // live until the parse is over.
    CommandAction action;
    // The commands are added after the settings above because CLI11 copies the parent's footer and
    // its Windows-style option setting into a subcommand when that is created. Changing those
    // settings on the program later would not reach the commands.
    AddReadCommand(app, action);
    AddScanCommand(app, action);
    AddRecoverCommand(app, action);
    AddHistoryCommand(app, action);
    AddSystemDiskCommand(app, action);
    AddCardSlotCommand(app, action);
    AddConfigCommands(app, action);
    // Comes after all the commands are added, since it replaces the footers they have just copied.
    SetCommandFooters(app);

    // Stored before parsing, so the list is there for any output that echoes it.
    RememberCommandLine(argc, argv);
    try {
        // On an error, app.exit prints the help or the message and returns CLI11's own code, which
        // is reduced to 0 or 1. Passed through, a code such as 106, for a missing required
        // argument, would read as the status bits 2, 8, 32 and 64.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here with 0; every real parse error is the command-line bit.
        return app.exit(e) == 0 ? 0 : kExitCommandLine;
    }
    try {
        // Returns the command's own status unchanged; an action that was never set counts as a
        // failure.
        return action ? action() : 1;
    } catch (const CError& e) {
        // A CError supplies its own message, while the text of other exceptions is converted from
        // the system's encoding and given a prefix.
        WriteErrorLine(e.GetMessageCopy());
    } catch (const std::exception& e) {
        WriteErrorLine(L"[Error] : " + platform::SystemTextToUtf16(e.what()));
    }
    // Reached only after one of the two handlers has printed its line. Errors that escape a
    // command thus share the status 1 with command line errors.
    return 1;
}

}  // namespace carvisk::cli
