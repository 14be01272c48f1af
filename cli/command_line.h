// The program's own command line as given, kept by main for outputs that echo it (the JSON's argv).
#pragma once

#include <string>
#include <vector>

namespace carvisk::cli {

void RememberCommandLine(int argc, const char* const* argv);
const std::vector<std::string>& RememberedCommandLine();

}  // namespace carvisk::cli
