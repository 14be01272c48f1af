// The vendor reader's command records byte for byte: the wrapper encoding, every command of the
// catalogue, and the driver request that carries a wrapper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/transport/vr22k_cbw.h"
#include "library/transport/vr22k_commands.h"
#include "platform/vendor_driver_request.h"

namespace carvisk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes all 16 command bytes whatever the record's command length says, so bytes beyond that
// length are checked too.
Bytes Cdb(const CVr22kCbw& record) { return Bytes(record.CommandBytes(), record.CommandBytes() + 16); }

// 16 command bytes from the named ones, the rest zero.
Bytes Cdb(std::initializer_list<std::uint8_t> named) {
    // Pads a short list with zeros; a list longer than 16 would be cut without notice.
    Bytes bytes(named);
    bytes.resize(16, 0);
    return bytes;
}

TEST(CVr22kCbw, WrapperOfTheDetailErrorCommand) {
    CVr22kCbw record = vr22k::DetailError();
    const CVr22kCbw::Wrapper& wrapper = record.Encode();
    // Signature USBC, four tag bytes, the length 18 as 0x12 in little-endian, direction 0x80, unit
    // 0 and command length 8. The command follows from byte 15, F9 02 and then zeros, up to 31
    // bytes in all.
    const Bytes expected = {'U',  'S', 'B', 'C', 0x08, 0x90, 0xF1, 0x81, 0x12, 0x00, 0x00, 0x00, 0x80, 0x00, 0x08, 0xF9,
                            0x02, 0,   0,   0,   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(Bytes(wrapper.begin(), wrapper.end()), expected);
}

TEST(CVr22kCbw, WrapperCarriesTwelveCommandBytesAndTheLengthLittleEndian) {
    CVr22kCbw record;
    record.Reset();
    record.SetTransferLength(0x01020304);
    record.SetDirection(CVr22kCbw::kDirectionOut);
    record.SetLun(0);
    record.SetCommandLength(13);
    // Each command byte carries its own index, so the value shows where it came from: 0xAB at 15 +
    // 11 is command byte 11.
    for (std::uint8_t i = 0; i < 16; ++i) record.SetCommandByte(i, static_cast<std::uint8_t>(0xA0 + i));
    const CVr22kCbw::Wrapper& wrapper = record.Encode();
    EXPECT_EQ(Bytes(wrapper.begin() + 8, wrapper.begin() + 15), (Bytes{0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 13}));
    EXPECT_EQ(wrapper[15 + 11], 0xAB);
    // The stated command length is 13, but 12 bytes are copied, so the last four wrapper bytes
    // stay zero. These checks come before Reset because wrapper is a reference and Reset clears
    // the wrapper image.
    EXPECT_EQ(Bytes(wrapper.begin() + 27, wrapper.end()), Bytes(4, 0));  // byte 12 does not travel

    record.Reset();  // wrapper image, length and command bytes 0..14 go; direction and byte 15 stay
    EXPECT_EQ(record.TransferLength(), 0u);
    EXPECT_EQ(Cdb(record), Cdb({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAF}));
}

// One expected record. cdb always holds 16 bytes, so an unexpected value in a byte that should be
// unused fails as well.
struct CatalogueCase {
    const char* name;
    CVr22kCbw record;
    std::uint32_t length;
    std::uint8_t direction;
    std::uint16_t commandLength;
    Bytes cdb;
};

TEST(VendorCommands, Catalogue) {
    const CardSetting setting{0, 2, 0, 512};
    const CardSetting settingWord2One{0, 2, 1, 512};
    constexpr std::uint8_t in = CVr22kCbw::kDirectionIn, out = CVr22kCbw::kDirectionOut;
    // Byte order differs by command: MultiBlock, Command and DataBlock store the address
    // little-endian, so 0x11223344 becomes 44 33 22 11, while Sectors stores it big-endian. Adding
    // 0x40 marks an application command and is stripped from the command byte. In MultiBlock and
    // DataBlock, byte 11 then adds up 1 for a read, 2 for the option and 4 for an application
    // command, so 7 means all three. A MultiBlock count of 256 leaves 0 in byte 10, and the
    // transfer length carries the full 131072 bytes.
    const CatalogueCase cases[] = {
        {"download", vr22k::Download(3), 1536, out, 12, Cdb({0xF8, 0x06, 0, 0, 0, 0, 0x00, 0x03})},
        {"identify", vr22k::Login(vr22k::LoginMode::Identify, 0, setting), 0, out, 13,
         Cdb({0xF8, 0x0B, 0, 0, 0, 0, 0, 0, 2, 18, 0, 1})},
        {"identify+registers", vr22k::Login(vr22k::LoginMode::IdentifyAndRegisters, 0, settingWord2One), 0, out, 13,
         Cdb({0xF8, 0x0B, 0, 0, 0, 0, 0, 0, 1, 2, 0, 1})},
        {"vendor login", vr22k::Login(vr22k::LoginMode::VendorLogin, 0x5A, setting), 0, out, 13,
         Cdb({0xF8, 0x0B, 0x5A, 0, 0, 0, 0, 0, 0, 18, 0, 0})},
        {"controller type 1", vr22k::ControllerType(1), 4, in, 12, Cdb({0xF8, 0x17})},
        {"controller type 0", vr22k::ControllerType(0), 4, in, 12, Cdb({0xF8, 0x37})},
        {"measure clock", vr22k::MeasureClock(0x00010203), 512, in, 12, Cdb({0xF8, 0x28, 0x00, 0x01, 0x02, 0x03})},
        {"vendor read", vr22k::VendorRead(100), 100, in, 12, Cdb({0xF8, 0x31})},
        {"vendor write", vr22k::VendorWrite(200), 200, out, 12, Cdb({0xF8, 0x32})},
        {"vendor query", vr22k::VendorQuery(0x11223344, 0x5566, true, false), 4, in, 12,
         Cdb({0xF8, 0x33, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 2, 3})},
        {"vendor query flag 2", vr22k::VendorQuery(0, 0, false, true), 4, in, 12,
         Cdb({0xF8, 0x33, 0, 0, 0, 0, 0, 0, 0, 1, 3})},
        {"multi read 256", vr22k::MultiBlock(true, 18, 0x11223344, 256, false), 131072, in, 12,
         Cdb({0xF8, 0x34, 0x44, 0x33, 0x22, 0x11, 18, 0x36, 0, 0, 0, 1})},
        {"multi read app option", vr22k::MultiBlock(true, 0x40 + 22, 0, 2, true), 1024, in, 12,
         Cdb({0xF8, 0x34, 0, 0, 0, 0, 22, 0x36, 0, 0, 2, 7})},
        {"multi write option", vr22k::MultiBlock(false, 25, 0x80, 3, true), 1536, out, 12,
         Cdb({0xF8, 0x34, 0x80, 0, 0, 0, 25, 0x26, 0, 0, 3, 2})},
        {"command CMD0", vr22k::Command(0, 0), 0, out, 12, Cdb({0xF8, 0x35, 0, 0, 0, 0, 0, 0})},
        {"command CMD9", vr22k::Command(9, 0x00010000), 0, out, 12, Cdb({0xF8, 0x35, 0, 0, 1, 0, 9, 12})},
        {"command CMD12", vr22k::Command(12, 0), 0, out, 12, Cdb({0xF8, 0x35, 0, 0, 0, 0, 12, 8})},
        {"command ACMD41", vr22k::Command(0x40 + 41, 0x40FF8000), 0, out, 12,
         Cdb({0xF8, 0x35, 0x00, 0x80, 0xFF, 0x40, 41, 4, 0, 0, 0, 1})},
        {"block read", vr22k::DataBlock(true, 0x40 + 51, 0, 8), 8, in, 12,
         Cdb({0xF8, 0x36, 0, 0, 0, 0, 51, 0x36, 0, 0x00, 0x08, 5})},
        {"block write", vr22k::DataBlock(false, 24, 0x200, 512), 512, out, 12,
         Cdb({0xF8, 0x36, 0x00, 0x02, 0, 0, 24, 0x26, 0, 0x02, 0x00, 0})},
        {"detail error", vr22k::DetailError(), 18, in, 8, Cdb({0xF9, 0x02})},
        {"clock result", vr22k::ClockResult(), 2, in, 12, Cdb({0xF9, 0x03})},
        {"read sectors", vr22k::Sectors(true, 0x01020304, 2), 1024, in, 12,
         Cdb({0xFA, 0x00, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 2, 3})},
        {"write sectors", vr22k::Sectors(false, 7, 0x10203), 0x10203u * 512, out, 12,
         Cdb({0xFA, 0x01, 0, 0, 0, 7, 0x00, 0x01, 0x02, 0x03, 3})},
        {"response", vr22k::Response(16), 16, in, 12, Cdb({0xFA, 0x02, 0, 16})},
        {"registers", vr22k::Registers(), 1024, in, 12, Cdb({0xFA, 0x05, 0x04, 0x00})},
    };
    for (const CatalogueCase& c : cases) {
        EXPECT_EQ(c.record.TransferLength(), c.length) << c.name;
        EXPECT_EQ(c.record.Direction(), c.direction) << c.name;
        EXPECT_EQ(c.record.Lun(), 0) << c.name;
        EXPECT_EQ(c.record.CommandLength(), c.commandLength) << c.name;
        // The record's bytes are compared with the padded list, so every position of the command
        // is covered.
        EXPECT_EQ(Cdb(c.record), c.cdb) << c.name;
    }
}

// The 0x40 mark must not be stripped before the lookup: 9 gives 12, but 0x40 + 9 gives 4, and 0
// gives 0, but 0x40 + 0 gives 4. The result is what Command puts in byte 7, for example 12 for
// CMD9.
TEST(VendorCommands, ResponseCodeOnTheWholeCommandValue) {
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0, 0},  {15, 0}, {2, 12}, {9, 12}, {10, 12}, {12, 8},       {20, 8},       {28, 8},
        {29, 8}, {38, 8}, {17, 4}, {55, 4}, {1, 4},   {0x40 + 9, 4}, {0x40 + 0, 4}, {0x40 + 41, 4},
    };
    for (const auto& [command, code] : cases) EXPECT_EQ(vr22k::ResponseCode(command), code) << int(command);
}

TEST(DriverRequest, WrapperThenNineSecondsRelativeThenZeros) {
    CVr22kCbw record = vr22k::DetailError();
    const CVr22kCbw::Wrapper& wrapper = record.Encode();
    // EncodeDriverRequest is given the wrapper as a plain array of 31 bytes, hence the copy.
    std::uint8_t cbw[31] = {};
    std::copy(wrapper.begin(), wrapper.end(), cbw);
    const platform::DriverRequest request = platform::EncodeDriverRequest(cbw);
    // The wrapper travels unchanged at the front. The timeout follows at byte 31 in units of 100
    // ns, so nine seconds are 90,000,000, and the negative sign marks the time as relative.
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 31), Bytes(wrapper.begin(), wrapper.end()));
    // -90,000,000 = 0xFFFFFFFFFAA2B580, little-endian.
    EXPECT_EQ(Bytes(request.begin() + 31, request.begin() + 39),
              (Bytes{0x80, 0xB5, 0xA2, 0xFA, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Comparing the whole remainder with 16 zeros also fixes the size of the request: 31 + 8 + 16
    // = 55 bytes.
    EXPECT_EQ(Bytes(request.begin() + 39, request.end()), Bytes(16, 0));
}

}  // namespace
}  // namespace carvisk
