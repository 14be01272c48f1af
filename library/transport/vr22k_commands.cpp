/*
 * Fills one command record per reader operation and sends nothing itself. Every builder starts
 * from Record, which sets direction, transfer length and opcode pair, then adds its own fields by
 * command byte index. Lengths are multiplied in 32 bits without a check, so callers must bound
 * their counts first.
 */
#include "library/transport/vr22k_commands.h"

namespace carvisk::vr22k {
namespace {

constexpr std::uint8_t kDataIn = 0x36;
constexpr std::uint8_t kDataOut = 0x26;

// Reset comes first so that bytes a builder does not set stay zero.
CVr22kCbw Record(std::uint8_t op0, std::uint8_t op1, bool in, std::uint32_t length, std::uint16_t commandLength = 12) {
    CVr22kCbw record;
    record.Reset();
    record.SetLun(0);
    record.SetDirection(in ? CVr22kCbw::kDirectionIn : CVr22kCbw::kDirectionOut);
    record.SetTransferLength(length);
    record.SetCommandLength(commandLength);
    record.SetOpcodePair(op0, op1);
    return record;
}

// Fills bytes 2..5 from the low end: 0x12345678 becomes 78 56 34 12.
void SetArgumentLittleEndian(CVr22kCbw& record, std::uint32_t argument) {
    for (int i = 0; i < 4; ++i) record.SetCommandByte(2 + i, static_cast<std::uint8_t>(argument >> (8 * i)));
}

// Builders mask the index with 0x3F, which drops bit 6; this flag carries it separately in byte
// 11.
std::uint8_t AppBit(std::uint8_t command) { return (command & kAppCommand) != 0 ? 1 : 0; }

}  // namespace

// Needs the index before masking: 12 gives 8, but 0x4C (12 with bit 6 set) gives 4.
std::uint8_t ResponseCode(std::uint8_t command) {
    switch (command) {
        case 0:
        case 15:
            return 0;
        case 2:
        case 9:
        case 10:
            return 12;
        case 12:
        case 20:
        case 28:
        case 29:
        case 38:
            return 8;
        default:
            return 4;
    }
}

CVr22kCbw Download(std::uint16_t sectorCount) {
    // The count is widened before multiplying; the largest, 65535, gives 33553920 bytes and still
    // fits.
    CVr22kCbw record = Record(0xF8, 0x06, false, std::uint32_t{sectorCount} * kSectorSize);
    record.SetBigEndian16(sectorCount);
    return record;
}

CVr22kCbw Login(LoginMode mode, std::uint8_t loginValue, const CardSetting& setting) {
    CVr22kCbw record = Record(0xF8, 0x0B, false, 0, 13);
    const auto modeByte = static_cast<std::uint8_t>(mode);
    record.SetCommandByte(2, loginValue);
    record.SetCommandByte(8, modeByte);
    // Adds 16 unless word2 is 1: word1 = 2 with word2 = 0 sends 18, with word2 = 1 it sends 2.
    record.SetCommandByte(9, static_cast<std::uint8_t>(setting.word2 == 1 ? setting.word1 : setting.word1 + 16));
    record.SetCommandByte(11, mode == LoginMode::VendorLogin ? 0 : 1);
    return record;
}

CVr22kCbw ControllerType(std::uint8_t selector) { return Record(0xF8, selector != 0 ? 0x17 : 0x37, true, 4); }

// Moves a whole sector in; the measured value is not in it but is fetched afterwards with
// ClockResult.
CVr22kCbw MeasureClock(std::uint32_t clockAddress) {
    CVr22kCbw record = Record(0xF8, 0x28, true, kSectorSize);
    record.SetBigEndian32(clockAddress);
    return record;
}

CVr22kCbw VendorRead(std::uint32_t length) { return Record(0xF8, 0x31, true, length); }

CVr22kCbw VendorWrite(std::uint32_t length) { return Record(0xF8, 0x32, false, length); }

CVr22kCbw VendorQuery(std::uint32_t address, std::uint16_t value, bool bit1Switch, bool bit0Switch) {
    CVr22kCbw record = Record(0xF8, 0x33, true, 4);
    record.SetBigEndian32(address);
    record.SetBigEndian16(value);
    // Bit 0 and bit 1 are independent switches, so both together send 3.
    record.SetCommandByte(9, static_cast<std::uint8_t>((bit0Switch ? 1 : 0) + (bit1Switch ? 2 : 0)));
    record.SetCommandByte(10, 3);
    return record;
}

CVr22kCbw MultiBlock(bool in, std::uint8_t command, std::uint32_t argument, std::uint32_t blockCount, bool option) {
    CVr22kCbw record = Record(0xF8, 0x34, in, blockCount * kSectorSize);
    SetArgumentLittleEndian(record, argument);
    record.SetCommandByte(6, command & 0x3F);
    record.SetCommandByte(7, in ? kDataIn : kDataOut);
    record.SetCommandByte(10, static_cast<std::uint8_t>(blockCount));
    // Byte 11 combines bit 0 for reading, bit 1 for the option and bit 2 for an application
    // command. A read of an application command with the option sends 1 + 2 + 4 = 7; a plain write
    // sends 0.
    const int flags = (option ? 2 : 0) + AppBit(command) * 4;
    record.SetCommandByte(11, static_cast<std::uint8_t>(in ? 1 + flags : flags));
    return record;
}

// Has no data phase; the card's answer is fetched by a separate Response record. For 0x69, byte 6
// is 41, byte 7 is 4 and byte 11 is 1.
CVr22kCbw Command(std::uint8_t command, std::uint32_t argument) {
    CVr22kCbw record = Record(0xF8, 0x35, false, 0);
    SetArgumentLittleEndian(record, argument);
    record.SetCommandByte(6, command & 0x3F);
    record.SetCommandByte(7, ResponseCode(command));
    record.SetCommandByte(11, AppBit(command));
    return record;
}

CVr22kCbw DataBlock(bool in, std::uint8_t command, std::uint32_t argument, std::uint16_t blockLength) {
    CVr22kCbw record = Record(0xF8, 0x36, in, blockLength);
    SetArgumentLittleEndian(record, argument);
    record.SetCommandByte(6, command & 0x3F);
    record.SetCommandByte(7, in ? kDataIn : kDataOut);
    // The length goes most significant byte first, unlike the argument: 512 sends 02 00.
    record.SetCommandByte(9, static_cast<std::uint8_t>(blockLength >> 8));
    record.SetCommandByte(10, static_cast<std::uint8_t>(blockLength));
    record.SetCommandByte(11, static_cast<std::uint8_t>((in ? 1 : 0) + AppBit(command) * 4));
    return record;
}

CVr22kCbw DetailError() { return Record(0xF9, 0x02, true, kDetailRecordSize, 8); }

CVr22kCbw ClockResult() { return Record(0xF9, 0x03, true, 2); }

CVr22kCbw Sectors(bool in, std::uint32_t lba, std::uint32_t count) {
    CVr22kCbw record = Record(0xFA, in ? 0x00 : 0x01, in, count * kSectorSize);
    record.SetBigEndian32(lba);
    // The count takes four bytes, 6..9, most significant first: 8 sends 00 00 00 08 with a
    // transfer length of 4096.
    for (int i = 0; i < 4; ++i) record.SetCommandByte(6 + i, static_cast<std::uint8_t>(count >> (24 - 8 * i)));
    record.SetCommandByte(10, 3);
    return record;
}

CVr22kCbw Response(std::uint8_t length) {
    CVr22kCbw record = Record(0xFA, 0x02, true, length);
    // The length is sent twice, here and as the transfer length, and the two must agree.
    record.SetCommandByte(3, length);
    return record;
}

CVr22kCbw Registers() {
    CVr22kCbw record = Record(0xFA, 0x05, true, kRegisterBlockSize);
    record.SetCommandByte(2, 0x04);  // 1024, most significant byte first
    record.SetCommandByte(3, 0x00);
    return record;
}

}  // namespace carvisk::vr22k
