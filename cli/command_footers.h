// Each command's own short footer in its --help: what it exits with, one status a line (the man
// pages turn that table into their EXIT STATUS section). Without it every command would repeat the
// program's whole footer, which CLI11 copies into each command.
#pragma once

#include <CLI/CLI.hpp>

namespace carvisk::cli {

// Gives every command and subcommand of `app` its footer (none for a command the table lacks).
void SetCommandFooters(CLI::App& app);

}  // namespace carvisk::cli
