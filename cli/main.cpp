// carvisk: command-line front end. Each command group lives in its own file (see commands.h).
#include "cli/command_tree.h"

int main(int argc, char** argv) {
    try {
        return carvisk::cli::RunCommandLine(argc, argv);
    } catch (...) {
        // Only building the command line itself can get here (out of memory): report failure.
        return 1;
    }
}
