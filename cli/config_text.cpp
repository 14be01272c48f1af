/*
 * Converts configuration bytes to UTF-16 code units and back without touching a file. The leading
 * bytes choose the decoder: FF FE means UTF-16LE, and everything else must pass as strict UTF-8.
 */
#include "cli/config_text.h"

#include "common/error.h"
#include "common/scramble.h"
#include "platform/utf8.h"

namespace carvisk::cli {

std::wstring DecodeSourceText(const Bytes& bytes, const std::wstring& name) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // The loop below takes two bytes at a time, so an odd count would make bytes[i + 1] run
        // past the end.
        if (bytes.size() % 2 != 0) {
            throw CError(error_code::kConfigNotText,
                         L"[Error] : " + name + L" is UTF-16 text with an odd number of bytes.");
        }
        std::wstring text;
        text.reserve((bytes.size() - 2) / 2);
        for (std::size_t i = 2; i < bytes.size(); i += 2) {
            // Low byte first: 41 00 becomes 0x0041.
            text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
        return text;
    }
    std::size_t start = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
    std::wstring text;
    const std::string utf8(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    if (!platform::utf8::ToUtf16Strict(utf8, text)) {
        throw CError(error_code::kConfigNotText,
                     L"[Error] : " + name + L" is neither UTF-8 nor UTF-16LE text with a byte-order mark.");
    }
    return text;
}

Bytes EncodeScrambledFile(std::wstring text, std::uint32_t seed) {
    // Scrambles in place; `text` is a by-value copy, so the caller's string stays plain.
    ScrambleText(text, seed);
    Bytes bytes{0xFF, 0xFE};
    bytes.reserve(2 + 2 * text.size());
    for (wchar_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>((unit >> 8) & 0xFF));
    }
    return bytes;
}

}  // namespace carvisk::cli
