/*
 * Finds the control characters in a text and either replaces them with visible escapes or drops
 * them. Both functions pass the text through ValidUtf8 first and share one splitter, which hands
 * printable runs and control code points to two callbacks in text order.
 */
#include "cli/terminal_text.h"

#include <cstdio>

#include "cli/json_value.h"

namespace carvisk::cli {
namespace {

// Calls `plain` with each run of printable text and `control` with each control code point of the
// valid UTF-8 `text`.
template <typename Plain, typename Control>
void Split(const std::string& text, Plain plain, Control control) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        unsigned codePoint = 0;
        std::size_t length = 1;
        if (byte < 0x20 || byte == 0x7F) {
            codePoint = byte;
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // In UTF-8 these controls are C2 80 to C2 9F, so the second byte is itself the code
            // point.
            codePoint = static_cast<unsigned char>(text[i + 1]);  // U+0080..U+009F
            length = 2;
        } else {
            ++i;
            continue;
        }
        // The run is empty when two controls stand side by side or one opens the text.
        plain(std::string_view(text).substr(start, i - start));
        control(codePoint);
        i += length;
        start = i;
    }
    plain(std::string_view(text).substr(start));
}

}  // namespace

std::string TerminalText(std::string_view text) {
    std::string out;
    Split(
        ValidUtf8(text), [&out](std::string_view run) { out += run; },
        [&out](unsigned codePoint) {
            char escape[8];
            std::snprintf(escape, sizeof escape, codePoint < 0x80 ? "\\x%02x" : "\\u%04x", codePoint);
            out += escape;
        });
    return out;
}

std::string WithoutControls(std::string_view text) {
    std::string out;
    Split(
        ValidUtf8(text), [&out](std::string_view run) { out += run; }, [](unsigned) {});
    return out;
}

}  // namespace carvisk::cli
