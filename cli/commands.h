// The command groups of `carvisk`. Each group adds its subcommands to the application; the one the
// user chose stores the work to run in `action`, which main runs after parsing.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace carvisk::cli {

// Returns the process exit code; failures are raised as CError.
using CommandAction = std::function<int()>;

void AddConfigCommands(CLI::App& app, CommandAction& action);
void AddReadCommand(CLI::App& app, CommandAction& action);
void AddScanCommand(CLI::App& app, CommandAction& action);
void AddRecoverCommand(CLI::App& app, CommandAction& action);
void AddHistoryCommand(CLI::App& app, CommandAction& action);
void AddSystemDiskCommand(CLI::App& app, CommandAction& action);
void AddCardSlotCommand(CLI::App& app, CommandAction& action);

}  // namespace carvisk::cli
