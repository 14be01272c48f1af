// Builds raw SMART header records the way a card sends them: big-endian, signature "SI0" set.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "library/smart_info_header.h"

namespace carvisk::test {

// Setters return the builder so that calls can be chained, and a later write replaces an earlier
// one. Bytes never set stay zero. Offsets are not checked, so each write must end within
// kHeaderSize.
class RawHeader {
public:
    RawHeader() {
        bytes_[0] = 'S';
        bytes_[1] = 'I';
        bytes_[2] = '0';
    }
    RawHeader& U8(std::size_t at, std::uint8_t v) {
        bytes_[at] = v;
        return *this;
    }
    // High byte first: 0xFEDC at 50 puts 0xFE at 50 and 0xDC at 51.
    RawHeader& U16(std::size_t at, std::uint16_t v) {
        bytes_[at] = static_cast<std::uint8_t>(v >> 8);
        bytes_[at + 1] = static_cast<std::uint8_t>(v);
        return *this;
    }
    RawHeader& U32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        return *this;
    }
    RawHeader& Bytes(std::size_t at, std::initializer_list<std::uint8_t> values) {
        for (std::uint8_t v : values) bytes_[at++] = v;
        return *this;
    }
    // The terminating zero is not written; the text ends at whatever byte follows it.
    RawHeader& Text(std::size_t at, const char* text) {
        std::memcpy(bytes_.data() + at, text, std::strlen(text));
        return *this;
    }
    const std::uint8_t* Data() const { return bytes_.data(); }
    // Converts the current bytes anew on each call, so a builder can be changed and used again.
    HeaderImage Converted() const { return CSmartInfoHeader(bytes_.data()).ImageArray(); }

private:
    std::array<std::uint8_t, kHeaderSize> bytes_{};
};

}  // namespace carvisk::test
