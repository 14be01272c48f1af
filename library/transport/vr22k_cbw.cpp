#include "library/transport/vr22k_cbw.h"

#include <cstring>

namespace carvisk {
namespace {

// The reader's driver sends every wrapper with this one tag; the reader does not care, but the
// status wrapper has to echo it.
constexpr std::uint8_t kTag[4] = {0x08, 0x90, 0xF1, 0x81};
constexpr std::size_t kWrappedCommandBytes = 12;

}  // namespace

void CVr22kCbw::Reset() {
    CommandRecord::Reset();
    wrapper_.fill(0);
}

void CVr22kCbw::SetCommandByte(std::size_t index, std::uint8_t value) {
    if (index < kCommandSize) command_[index] = value;
}

const CVr22kCbw::Wrapper& CVr22kCbw::Encode() {
    wrapper_.fill(0);
    wrapper_[0] = 'U';
    wrapper_[1] = 'S';
    wrapper_[2] = 'B';
    wrapper_[3] = 'C';
    std::memcpy(&wrapper_[4], kTag, sizeof kTag);
    for (int i = 0; i < 4; ++i) wrapper_[8 + i] = static_cast<std::uint8_t>(transferLength_ >> (8 * i));
    wrapper_[12] = direction_ == kDirectionIn ? 0x80 : 0x00;
    wrapper_[13] = lun_;
    wrapper_[14] = static_cast<std::uint8_t>(commandLength_);
    std::memcpy(&wrapper_[15], command_, kWrappedCommandBytes);
    return wrapper_;
}

}  // namespace carvisk
