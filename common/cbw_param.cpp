/*
 * Fills the command bytes of a reader command field by field, using shifts so that the byte order
 * does not depend on the host.
 */
#include "common/cbw_param.h"

#include <cstring>

namespace carvisk {

void CCbwParam::Reset() {
    transferLength_ = 0;
    commandLength_ = 0;
    std::memset(command_, 0, 15);
}

void CCbwParam::SetOpcodePair(std::uint8_t byte0, std::uint8_t byte1) {
    command_[0] = byte0;
    command_[1] = byte1;
}

void CCbwParam::SetBigEndian32(std::uint32_t value) {
    command_[2] = static_cast<std::uint8_t>(value >> 24);
    command_[3] = static_cast<std::uint8_t>(value >> 16);
    command_[4] = static_cast<std::uint8_t>(value >> 8);
    command_[5] = static_cast<std::uint8_t>(value);
}

// 0x0102 puts 0x01 in byte 7 and 0x02 in byte 8; byte 6 keeps its value.
void CCbwParam::SetBigEndian16(std::uint16_t value) {
    command_[7] = static_cast<std::uint8_t>(value >> 8);
    command_[8] = static_cast<std::uint8_t>(value);
}

}  // namespace carvisk
