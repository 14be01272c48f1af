// The 512-byte SMART header record written down once: every field's name, offset, width and byte
// order. The in-place conversion, the typed reads of the reading value and the exchange's checks all
// take their offsets from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace carvisk {

inline constexpr std::size_t kHeaderSize = 512;
using HeaderImage = std::array<std::uint8_t, kHeaderSize>;

enum class FieldOrder : std::uint8_t {
    Bytes,                  // single bytes, text or byte strings: never converted
    BigEndian,              // one 16- or 32-bit number, big-endian on the card
    BigEndianPairs,         // two 16-bit big-endian numbers side by side
    BigEndianUnlessKd4731,  // big-endian, except on controllers whose hardware name holds "KD4731"
};

struct HeaderField {
    std::string_view name;  // the record's own field name
    std::uint16_t offset;
    std::uint16_t width;
    FieldOrder order;
};

// The fields by their record names (the names the firmware documents keep their form).
// NOLINTBEGIN(readability-identifier-naming)
namespace header_field {
using enum FieldOrder;
inline constexpr HeaderField Signature{"Signature", 0, 3, Bytes};
inline constexpr HeaderField HW_Version{"HW_Version", 3, 16, Bytes};
inline constexpr HeaderField FW_Version{"FW_Version", 19, 16, Bytes};
inline constexpr HeaderField FlashType{"FlashType", 35, 1, Bytes};
inline constexpr HeaderField FlashID{"FlashID", 36, 6, Bytes};
inline constexpr HeaderField FlashPECycle{"FlashPECycle", 42, 4, BigEndian};
inline constexpr HeaderField TotalVBCountWithHash{"TotalVBCountWithHash", 46, 4, BigEndian};
inline constexpr HeaderField InitialBadBlockCount{"InitialBadBlockCount", 50, 2, BigEndian};
inline constexpr HeaderField LaterBadBlockCount{"LaterBadBlockCount", 52, 2, BigEndian};
inline constexpr HeaderField SpareBlockCount{"SpareBlockCount", 54, 2, BigEndian};
inline constexpr HeaderField ECCNumber{"ECCNumber", 56, 1, Bytes};
inline constexpr HeaderField TotalEraseCount{"TotalEraseCount", 57, 4, BigEndian};
inline constexpr HeaderField AbnormalShutDownCount{"AbnormalShutDownCount", 61, 4, BigEndian};
inline constexpr HeaderField PowerCycleCount{"PowerCycleCount", 65, 4, BigEndian};
inline constexpr HeaderField SMART_TransferCnt{"SMART_TransferCnt", 69, 1, Bytes};
inline constexpr HeaderField SMART_Info_Type{"SMART_Info_Type", 70, 1, Bytes};
inline constexpr HeaderField TotalCECount{"TotalCECount", 71, 1, Bytes};
inline constexpr HeaderField PlanesPerVPage{"PlanesPerVPage", 72, 1, Bytes};
inline constexpr HeaderField PrepareBusy{"PrepareBusy", 73, 1, Bytes};
inline constexpr HeaderField MPVersion{"MPVersion", 74, 4, BigEndianPairs};
inline constexpr HeaderField TotalVBCountOfFlash{"TotalVBCountOfFlash", 78, 4, BigEndian};
inline constexpr HeaderField VB_GapOffset{"VB_GapOffset", 82, 2, BigEndianUnlessKd4731};
inline constexpr HeaderField VB_GapNumber{"VB_GapNumber", 84, 2, BigEndianUnlessKd4731};
inline constexpr HeaderField WriteCnt{"WriteCnt", 86, 4, BigEndian};
inline constexpr HeaderField TempWriteCnt{"TempWriteCnt", 90, 2, BigEndian};
inline constexpr HeaderField ReadCntVBNum{"ReadCntVBNum", 92, 2, BigEndian};
inline constexpr HeaderField SMART_XfrCnt_GRC{"SMART_XfrCnt_GRC", 94, 1, Bytes};
inline constexpr HeaderField SD_CID{"SD_CID", 95, 16, Bytes};
inline constexpr HeaderField SD_CSD{"SD_CSD", 111, 14, Bytes};
inline constexpr HeaderField SD_CSD_Bit15_8{"SD_CSD_Bit15_8", 125, 1, Bytes};
inline constexpr HeaderField SD_CSD_crc{"SD_CSD_crc", 126, 1, Bytes};
inline constexpr HeaderField SD_SCR{"SD_SCR", 127, 8, Bytes};
inline constexpr HeaderField WritableOnceFlag{"WritableOnceFlag", 135, 1, Bytes};
inline constexpr HeaderField CMD42Lock{"CMD42Lock", 136, 1, Bytes};
inline constexpr HeaderField FirmwareLock{"FirmwareLock", 137, 1, Bytes};
inline constexpr HeaderField SMART_TransferCnt4LS{"SMART_TransferCnt4LS", 138, 2, BigEndian};
inline constexpr HeaderField MinEraseCnt{"MinEraseCnt", 140, 2, BigEndian};
inline constexpr HeaderField MaxEraseCnt{"MaxEraseCnt", 142, 2, BigEndian};
inline constexpr HeaderField EraseCountOffset{"EraseCountOffset", 144, 2, BigEndian};
inline constexpr HeaderField Reserved{"Reserved", 146, 4, BigEndian};
inline constexpr HeaderField Reserved2{"Reserved", 150, 2, BigEndian};
inline constexpr HeaderField ClientMark{"ClientMark", 152, 356, Bytes};
inline constexpr HeaderField WPStatus{"WPStatus", 508, 1, Bytes};
inline constexpr HeaderField HeaderVersion{"HeaderVersion", 510, 1, Bytes};
}  // namespace header_field
// NOLINTEND(readability-identifier-naming)

// Every field in record order; bytes 509 and 511 belong to none.
inline constexpr std::array kHeaderRecord = {
    header_field::Signature,
    header_field::HW_Version,
    header_field::FW_Version,
    header_field::FlashType,
    header_field::FlashID,
    header_field::FlashPECycle,
    header_field::TotalVBCountWithHash,
    header_field::InitialBadBlockCount,
    header_field::LaterBadBlockCount,
    header_field::SpareBlockCount,
    header_field::ECCNumber,
    header_field::TotalEraseCount,
    header_field::AbnormalShutDownCount,
    header_field::PowerCycleCount,
    header_field::SMART_TransferCnt,
    header_field::SMART_Info_Type,
    header_field::TotalCECount,
    header_field::PlanesPerVPage,
    header_field::PrepareBusy,
    header_field::MPVersion,
    header_field::TotalVBCountOfFlash,
    header_field::VB_GapOffset,
    header_field::VB_GapNumber,
    header_field::WriteCnt,
    header_field::TempWriteCnt,
    header_field::ReadCntVBNum,
    header_field::SMART_XfrCnt_GRC,
    header_field::SD_CID,
    header_field::SD_CSD,
    header_field::SD_CSD_Bit15_8,
    header_field::SD_CSD_crc,
    header_field::SD_SCR,
    header_field::WritableOnceFlag,
    header_field::CMD42Lock,
    header_field::FirmwareLock,
    header_field::SMART_TransferCnt4LS,
    header_field::MinEraseCnt,
    header_field::MaxEraseCnt,
    header_field::EraseCountOffset,
    header_field::Reserved,
    header_field::Reserved2,
    header_field::ClientMark,
    header_field::WPStatus,
    header_field::HeaderVersion,
};

// True when the sector (raw or converted: the signature is never converted) starts with 'S' 'I' '0'.
inline bool HasHeaderSignature(const std::uint8_t* sector) {
    return sector[0] == 0x53 && sector[1] == 0x49 && sector[2] == 0x30;
}

// Converts a raw record into host order in place, field by field as the table says.
void ConvertHeaderRecord(HeaderImage& image);

// Host-order reads from a converted image; fields may start at odd offsets.
std::uint8_t ImageU8(const HeaderImage& image, const HeaderField& field);
std::uint16_t ImageU16(const HeaderImage& image, const HeaderField& field);
std::uint32_t ImageU32(const HeaderImage& image, const HeaderField& field);
// Element `index` of a field of two 16-bit numbers.
std::uint16_t ImageU16At(const HeaderImage& image, const HeaderField& field, std::size_t index);
const std::uint8_t* FieldBytes(const HeaderImage& image, const HeaderField& field);

}  // namespace carvisk
