// Whole-file helpers of the tool's outputs.
#pragma once

#include <cstddef>
#include <string>

namespace carvisk::cli {

// What a file read back (metrics, history, journal) may hold at most: far above what the program
// writes there, far below what would exhaust the memory of the metrics service.
inline constexpr std::size_t kMaxReadBackBytes = 64u << 20;

// The file's bytes, empty when it cannot be read, is no regular file or holds more than
// kMaxReadBackBytes.
std::string ReadWholeFile(const std::string& path);
// Whether `path` may be written as an output file (nothing or a regular file at the name, never a link,
// FIFO or device); when not, `error` names the file and the reason.
bool CheckOutputFile(const std::string& path, std::string& error);
// Writes `content` to a temporary file in the same folder, then renames it over `path`, so a reader
// (node_exporter) sees the old file or the new one, never half of one. "-" is standard output. On
// failure `error` says which file (the one asked for) and the system's reason.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);

}  // namespace carvisk::cli
