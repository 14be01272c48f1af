// Text from cards and file systems on its way to a terminal or a metrics file. A card's header, CID or
// flash type name may hold control characters: written raw they retitle or clear the terminal, hide
// the lines after them (ESC [8m) or start a line of their own (a forged "Verdict: ok").
#pragma once

#include <string>
#include <string_view>

namespace carvisk::cli {

// Invalid UTF-8 as U+FFFD; C0 controls, DEL and C1 controls as visible escapes ("\x1b", "\x7f",
// "\u009b"); everything else as it is.
std::string TerminalText(std::string_view text);

// The same with the control characters left out (label values of the Prometheus file).
std::string WithoutControls(std::string_view text);

}  // namespace carvisk::cli
