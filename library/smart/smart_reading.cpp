/*
 * Turns a converted header image into the header part of a SmartReading: DecodeFields reads the
 * record's fields, then DecodeHeader derives totals, wear figures and register values from them.
 * Nothing is rejected, so a record without the signature still gets its derived values, and the
 * lack shows only in hasSignature and the manufacturer name. Detail arrays and histograms stay as
 * they were, so the caller has to fill those separately.
 */
#include "library/smart/smart_reading.h"

#include <algorithm>

#include "library/header_texts.h"
#include "library/version_texts.h"

namespace carvisk {

namespace {

// Copies the smaller of N and the field's width; bytes past a narrower field stay zero.
template <std::size_t N>
std::array<std::uint8_t, N> Bytes(const HeaderImage& image, const HeaderField& field) {
    std::array<std::uint8_t, N> out{};
    std::copy_n(FieldBytes(image, field), std::min<std::size_t>(N, field.width), out.begin());
    return out;
}

SmartHeaderFields DecodeFields(const HeaderImage& image) {
    namespace f = header_field;
    SmartHeaderFields h;
    h.hasSignature = HasHeaderSignature(image.data());
    h.HW_Version = ZeroEndedText(FieldBytes(image, f::HW_Version), f::HW_Version.width);
    h.FW_Version = ZeroEndedText(FieldBytes(image, f::FW_Version), f::FW_Version.width);
    h.FlashType = ImageU8(image, f::FlashType);
    h.FlashID = Bytes<6>(image, f::FlashID);
    h.FlashPECycle = ImageU32(image, f::FlashPECycle);
    h.TotalVBCountWithHash = ImageU32(image, f::TotalVBCountWithHash);
    h.InitialBadBlockCount = ImageU16(image, f::InitialBadBlockCount);
    h.LaterBadBlockCount = ImageU16(image, f::LaterBadBlockCount);
    h.SpareBlockCount = ImageU16(image, f::SpareBlockCount);
    h.ECCNumber = ImageU8(image, f::ECCNumber);
    h.TotalEraseCount = ImageU32(image, f::TotalEraseCount);
    h.AbnormalShutDownCount = ImageU32(image, f::AbnormalShutDownCount);
    h.PowerCycleCount = ImageU32(image, f::PowerCycleCount);
    h.SMART_TransferCnt = ImageU8(image, f::SMART_TransferCnt);
    h.SMART_Info_Type = ImageU8(image, f::SMART_Info_Type);
    h.TotalCECount = ImageU8(image, f::TotalCECount);
    h.PlanesPerVPage = ImageU8(image, f::PlanesPerVPage);
    h.PrepareBusy = ImageU8(image, f::PrepareBusy);
    h.MPVersion = {ImageU16At(image, f::MPVersion, 0), ImageU16At(image, f::MPVersion, 1)};
    h.TotalVBCountOfFlash = ImageU32(image, f::TotalVBCountOfFlash);
    h.VB_GapOffset = ImageU16(image, f::VB_GapOffset);
    h.VB_GapNumber = ImageU16(image, f::VB_GapNumber);
    h.WriteCnt = ImageU32(image, f::WriteCnt);
    h.TempWriteCnt = ImageU16(image, f::TempWriteCnt);
    h.ReadCntVBNum = ImageU16(image, f::ReadCntVBNum);
    h.SMART_XfrCnt_GRC = ImageU8(image, f::SMART_XfrCnt_GRC);
    h.SD_CID = Bytes<16>(image, f::SD_CID);
    // The register is stored as 14 bytes and its last two bytes right behind them.
    h.SD_CSD = Bytes<16>(image, f::SD_CSD);
    // Has to follow the assignment above, which replaces all 16 bytes and leaves 14 and 15 zero.
    h.SD_CSD[14] = ImageU8(image, f::SD_CSD_Bit15_8);
    h.SD_CSD[15] = ImageU8(image, f::SD_CSD_crc);
    h.SD_SCR = Bytes<8>(image, f::SD_SCR);
    h.WritableOnceFlag = ImageU8(image, f::WritableOnceFlag);
    h.CMD42Lock = ImageU8(image, f::CMD42Lock);
    h.FirmwareLock = ImageU8(image, f::FirmwareLock);
    h.SMART_TransferCnt4LS = ImageU16(image, f::SMART_TransferCnt4LS);
    h.MinEraseCnt = ImageU16(image, f::MinEraseCnt);
    h.MaxEraseCnt = ImageU16(image, f::MaxEraseCnt);
    h.EraseCountOffset = ImageU16(image, f::EraseCountOffset);
    h.WPStatus = ImageU8(image, f::WPStatus);
    h.HeaderVersion = ImageU8(image, f::HeaderVersion);
    return h;
}

// Adds 1 for any remainder: 1000 erases over 300 blocks is 3.33 and gives 4, while 900 gives 3.
// Zero blocks give 0 instead of a division by zero.
std::int32_t AverageRoundedUp(std::uint32_t total, std::uint32_t blocks) {
    if (blocks == 0) return 0;
    const double quotient = static_cast<double>(total) / blocks;
    // 64 bits hold any 32-bit total, which an int32_t could not.
    const auto whole = static_cast<std::int64_t>(quotient);
    return static_cast<std::int32_t>(quotient - static_cast<double>(whole) > 0 ? whole + 1 : whole);
}

CidFields DecodeCid(const std::array<std::uint8_t, 16>& cid) {
    CidFields c;
    c.customizedId = CustomizedIdText(cid.data());
    c.productRevision = cid[8];
    c.serialNumber = CidSerialNumber(cid.data());
    // Bytes 13 and 14 of 0x00 and 0xF3 give 2000 + 0 + 15 = 2015 and month 3.
    c.manufacturingYear = 2000 + cid[13] * 16 + (cid[14] >> 4);
    c.manufacturingMonth = cid[14] & 0x0F;
    c.manufacturingDate = ManufacturingDateText(cid.data());
    return c;
}

}  // namespace

void DecodeHeader(const HeaderImage& image, SmartReading& reading) {
    reading.image = image;
    reading.header = DecodeFields(image);
    // A reference into reading, so the values below come from the header just stored.
    const SmartHeaderFields& h = reading.header;
    const std::uint32_t planes = h.PlanesPerVPage;
    // Unsigned arithmetic, so a product past 2^32 wraps; two planes and 1500 erases give 3000.
    reading.totalEraseCount = planes * h.TotalEraseCount;
    // Takes the header's counts without the plane factor; applied to both, it would cancel out.
    reading.averageEraseCount = AverageRoundedUp(h.TotalEraseCount, h.TotalVBCountOfFlash);
    reading.laterBadBlockCount = std::uint32_t{h.LaterBadBlockCount} * planes;
    reading.minSpareBlockCount = std::uint32_t{h.SpareBlockCount} * planes;
    reading.totalCECount = std::uint32_t{h.TotalCECount} * planes;
    reading.totalPhysicalBlockCount = planes * h.TotalVBCountOfFlash;
    // The rated total wraps at 2^32 like the firmware tools compute it.
    const std::uint32_t rated = h.TotalVBCountOfFlash * h.FlashPECycle;
    // 1000 blocks rated for 3000 cycles allow 3,000,000 erases, so 150,000 erases are 5.0 and
    // leave 95.0. The zero test also covers a product that wrapped to 0.
    reading.lifeMonitor = rated == 0 ? 0.0 : static_cast<double>(h.TotalEraseCount) * 100.0 / rated;
    reading.remainingLife = 100.0 - reading.lifeMonitor;
    // Only a flag: the CID and CSD copies below are decoded even when it is false.
    reading.registersPresent = h.HeaderVersion != 0;
    reading.manufacturerName = h.hasSignature ? "Kaldorin" : "UnKnow";
    reading.cid = DecodeCid(h.SD_CID);
    reading.csdCapacityMiB = CsdCapacityMiB(h.SD_CSD.data());
    reading.flashIdKey = FlashIdKeyText(h.FlashID.data());
}

}  // namespace carvisk
