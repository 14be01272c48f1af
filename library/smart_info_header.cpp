#include "library/smart_info_header.h"

#include <algorithm>
#include <string_view>

namespace carvisk {

namespace {

void Swap16(std::uint8_t* image, std::size_t offset) { std::swap(image[offset], image[offset + 1]); }

void Swap32(std::uint8_t* image, std::size_t offset) {
    std::swap(image[offset], image[offset + 3]);
    std::swap(image[offset + 1], image[offset + 2]);
}

// Controllers of this family store the gap fields little-endian already.
bool StoresGapFieldsLittleEndian(const HeaderImage& image) {
    const auto* text = reinterpret_cast<const char*>(image.data() + header_offset::kHwVersion);
    const std::size_t limit = kHeaderSize - header_offset::kHwVersion;
    const std::string_view hw(text, std::find(text, text + limit, '\0') - text);
    return hw.find("KD4731") != std::string_view::npos;
}

}  // namespace

CSmartInfoHeader::CSmartInfoHeader(const std::uint8_t* raw) {
    std::copy(raw, raw + kHeaderSize, image_.begin());
    std::uint8_t* p = image_.data();
    for (std::size_t offset : {42, 46, 57, 61, 65, 78}) Swap32(p, offset);
    for (std::size_t offset : {50, 52, 54}) Swap16(p, offset);
    if (!StoresGapFieldsLittleEndian(image_)) {
        Swap16(p, header_offset::kVBGapOffset);
        Swap16(p, header_offset::kVBGapNumber);
    }
    Swap32(p, 86);
    for (std::size_t offset : {90, 92, 138, 140, 142, 144}) Swap16(p, offset);
    Swap32(p, 146);
    Swap16(p, 150);
    Swap16(p, header_offset::kMPVersion);
    Swap16(p, header_offset::kMPVersion + 2);
}

bool CSmartInfoHeader::HasSignature() const { return image_[0] == 0x53 && image_[1] == 0x49 && image_[2] == 0x30; }

}  // namespace carvisk
