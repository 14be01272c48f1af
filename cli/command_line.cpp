/*
 * Keeps one copy of the program's arguments, program name included; the list is empty until
 * RememberCommandLine has run.
 */
#include "cli/command_line.h"

namespace carvisk::cli {
namespace {

std::vector<std::string>& Stored() {
    static std::vector<std::string> arguments;
    return arguments;
}

}  // namespace

void RememberCommandLine(int argc, const char* const* argv) { Stored().assign(argv, argv + argc); }

const std::vector<std::string>& RememberedCommandLine() { return Stored(); }

}  // namespace carvisk::cli
