/*
 * Turns a raw header sector into host byte order and reads single fields out of it. The conversion
 * walks the field table and swaps in place, so it must run exactly once per image: on a
 * little-endian host a second pass would swap the numbers back. The multi-byte reads rely on that
 * pass and do no swapping of their own.
 */
#include "library/smart/header_record.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/byte_order.h"

namespace carvisk {

namespace {

// Controllers of this family store the gap fields little-endian already.
bool StoresGapFieldsLittleEndian(const HeaderImage& image) {
    const auto* text = reinterpret_cast<const char*>(FieldBytes(image, header_field::HW_Version));
    const std::size_t limit = kHeaderSize - header_field::HW_Version.offset;
    // The search ends at the first zero byte or at the end of the record, 512 - 3 = 509 bytes on,
    // so text without a terminator cannot lead it past the image.
    const std::string_view hw(text, std::find(text, text + limit, '\0') - text);
    return hw.find("KD4731") != std::string_view::npos;
}

void ToHostOrder(std::uint8_t* at, std::size_t width) {
    if constexpr (std::endian::native == std::endian::little) ReverseBytes(at, width);
}

}  // namespace

void ConvertHeaderRecord(HeaderImage& image) {
    // Decided on the raw text before anything moves; the text field itself is never converted.
    const bool gapFieldsAsStored = StoresGapFieldsLittleEndian(image);
    for (const HeaderField& field : kHeaderRecord) {
        std::uint8_t* at = image.data() + field.offset;
        switch (field.order) {
            case FieldOrder::Bytes:
                break;
            case FieldOrder::BigEndian:
                ToHostOrder(at, field.width);
                break;
            case FieldOrder::BigEndianPairs:
                // Each half is swapped by itself: stored bytes 01 02 03 04 become 02 01 04 03, and
                // the two numbers keep their places.
                for (std::size_t i = 0; i < field.width; i += 2) ToHostOrder(at + i, 2);
                break;
            case FieldOrder::BigEndianUnlessKd4731:
                if (!gapFieldsAsStored) ToHostOrder(at, field.width);
                break;
        }
    }
}

const std::uint8_t* FieldBytes(const HeaderImage& image, const HeaderField& field) {
    return image.data() + field.offset;
}

std::uint8_t ImageU8(const HeaderImage& image, const HeaderField& field) { return image[field.offset]; }

std::uint16_t ImageU16(const HeaderImage& image, const HeaderField& field) { return ImageU16At(image, field, 0); }

std::uint16_t ImageU16At(const HeaderImage& image, const HeaderField& field, std::size_t index) {
    std::uint16_t value;
    std::memcpy(&value, image.data() + field.offset + 2 * index, sizeof value);
    return value;
}

std::uint32_t ImageU32(const HeaderImage& image, const HeaderField& field) {
    std::uint32_t value;
    // Copied bytewise because a field such as TotalEraseCount, at offset 57, is not aligned for a
    // direct 32-bit load.
    std::memcpy(&value, image.data() + field.offset, sizeof value);
    return value;
}

}  // namespace carvisk
