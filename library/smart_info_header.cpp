/*
 * Converts a copy, so raw needs kHeaderSize readable bytes and stays unchanged.
 */
#include "library/smart_info_header.h"

#include <algorithm>

namespace carvisk {

CSmartInfoHeader::CSmartInfoHeader(const std::uint8_t* raw) {
    std::copy(raw, raw + kHeaderSize, image_.begin());
    ConvertHeaderRecord(image_);
}

}  // namespace carvisk
