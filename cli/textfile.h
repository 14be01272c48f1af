// Whole-file helpers of the tool's outputs.
#pragma once

#include <string>

namespace carvisk::cli {

// The file's bytes, empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes `content` to a temporary file in the same folder, then renames it over `path`, so a reader
// (node_exporter) sees the old file or the new one, never half of one. "-" is standard output. On
// failure `error` says which file (the one asked for) and the system's reason.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);

}  // namespace carvisk::cli
