// Output of the command-line tool: program output and error messages.
#pragma once

#include <string>
#include <string_view>

namespace carvisk::cli {

// Writes bytes to standard output unchanged, except that on Windows a CR LF pair is written as LF
// because the C runtime's text-mode stream turns every LF back into CR LF. False when not all of it
// reached the stream's file (a full disk, a closed pipe).
bool WriteOutput(std::string_view bytes);
// Writes a message and a line end to standard error in the system's narrow text.
void WriteErrorLine(const std::wstring& message);

}  // namespace carvisk::cli
