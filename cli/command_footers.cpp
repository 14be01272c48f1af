/*
 * Gives each command its own help footer from a fixed table. SetCommandFooters starts at the
 * program's root, and SetFooters walks down the command tree, building each command's typed path
 * and looking it up. The commands have to exist already, as only those found in the tree are
 * visited.
 */
#include "cli/command_footers.h"

#include <string_view>

namespace carvisk::cli {
namespace {

// Both views point at string literals, which live as long as the program.
struct CommandFooter {
    std::string_view path;  // the command as typed after `carvisk`
    std::string_view footer;
};

// Paths are compared as whole strings, so a renamed command needs its entry here renamed too;
// otherwise it ends up with no footer. The order of entries does not matter while each path occurs
// once.
constexpr CommandFooter kFooters[] = {
    {"read",
     "Exit status (bits, OR-ed over all cards):\n"
     "   0  every card was read and none is past a threshold\n"
     "   1  command line error\n"
     "   2  a device could not be opened\n"
     "   4  a SMART reading failed or its values are implausible\n"
     "   8  life remaining at or below --life-warn\n"
     "  16  bad or spare blocks past their thresholds\n"
     "  32  blocks past the rated P/E cycles (--worn-block-warn)\n"
     "  64  an output file (--prometheus, --report, --history, --trace) could not be written\n"
     " 128  a card's verdict is failing (--life-fail, --spare-fail, implausible values), with its reason's bit\n"},
    {"scan",
     "Never writes to a card.\n\n"
     "Exit status:\n"
     "   0  the list was printed\n"
     "   1  command line error, or any other failure\n"
     "   2  the simulated world CARVISK_SIM names could not be loaded\n"},
    {"recover",
     "Exit status:\n"
     "   0  sector 0 is as the journal keeps it: restored, intact, or there was no journal\n"
     "   1  command line error, or the configuration could not be loaded\n"
     "   2  the device could not be opened, or no such drive\n"
     "   4  the journal does not fit the card, or the restore failed; the journal is kept\n"},
    {"history",
     "Exit status:\n"
     "   0  the history was shown\n"
     "   1  command line error, or no history for the card\n"},
    {"system-disk",
     "Never opens the device.\n\n"
     "Exit status:\n"
     "   0  DEVICE lies on a disk of the running system, or that cannot be told\n"
     "   1  command line error, or DEVICE is on no such disk\n"},
    {"card-slot",
     "Never opens the device.\n\n"
     "Exit status:\n"
     "   0  DEVICE lies on an SD card slot, the vendor reader or a known card reader, and on no disk\n"
     "      of the running system\n"
     "   1  command line error, or anything else, or that cannot be told\n"},
    {"config",
     "Usage of the subcommands:\n"
     "  carvisk config decode FILE [-o,--output OUT]\n"
     "      prints the text of the scrambled FILE as UTF-8, or writes it to OUT\n"
     "  carvisk config encode IN OUT\n"
     "      scrambles the INI text IN into OUT; IN must parse, and OUT may not be IN\n"
     "Exit status:\n"
     "   0  success\n"
     "   1  command line error, or a file that cannot be read, parsed or written\n"},
    {"config decode",
     "Exit status:\n"
     "   0  success\n"
     "   1  command line error, or FILE cannot be read or OUT written\n"},
    {"config encode",
     "Exit status:\n"
     "   0  success\n"
     "   1  command line error, or IN cannot be read or parsed (OUT is not written)\n"},
};

void SetFooters(CLI::App& command, const std::string& path) {
    // The empty filter makes CLI11 return every subcommand; the call without an argument would
    // return only those already parsed, and none are at this point.
    for (CLI::App* sub : command.get_subcommands({})) {
        const std::string subPath = path.empty() ? sub->get_name() : path + " " + sub->get_name();
        // Clears the copy of the program's footer first, so a command without an entry shows none.
        sub->footer(std::string());
        for (const CommandFooter& entry : kFooters) {
            if (entry.path == subPath) sub->footer(std::string(entry.footer));
        }
        // Passes the path on: below "config" the subcommand "decode" is looked up as "config
        // decode".
        SetFooters(*sub, subPath);
    }
}

}  // namespace

// The empty path keeps the program's name out of the lookup, and the program's own footer is left
// unchanged.
void SetCommandFooters(CLI::App& app) { SetFooters(app, std::string()); }

}  // namespace carvisk::cli
