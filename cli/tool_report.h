// `carvisk read --report FILE`: the desktop tool's report file of one reading, byte for byte as the
// tool would save it, made by the tool's own core from the reading value.
#pragma once

#include <string>

#include "cli/card_outcome.h"
#include "platform/platform.h"

namespace carvisk::cli {

// Writes the report of `outcome` to `path`; false with `error` set when the file cannot be written.
bool WriteToolReport(platform::Backend& backend, const std::string& path, const CardOutcome& outcome,
                     std::string& error);

}  // namespace carvisk::cli
