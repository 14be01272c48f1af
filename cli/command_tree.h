// Runs carvisk's command line. Kept apart from main.cpp so that the command-line library (CLI11,
// which costs many seconds in every file that includes it) is compiled once with the commands.
#pragma once

namespace carvisk::cli {

// Parses argv, runs the command and returns the process's exit status. Errors are reported on the
// console; CLI11's own exceptions never leave.
int RunCommandLine(int argc, char** argv);

}  // namespace carvisk::cli
