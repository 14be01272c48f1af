// Card I/O through the vendor reader: which errors each operation wraps and how, the response byte
// order, the register copy and the capacity from both CSD versions.
#include "library/transport/vr22k_io.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/error.h"
#include "fake_reader.h"

namespace carvisk {
namespace {

using testing::Bytes;
using testing::FakeReaderService;

// Load 0 asks for no pause, and the empty sleep function keeps the waits between repeats on the
// native road from taking real time.
std::unique_ptr<CReaderPacing> NoDevicePacing() {
    return std::make_unique<CReaderPacing>([] { return 0u; }, [](std::uint32_t) {});
}

struct IoFixture {
    FakeReaderService readers;
    // The I/O object gets only a plain pointer to the device, and the device is built on the
    // reader service. Members are destroyed in reverse order, so this order of declaration lets
    // each user go before what it uses.
    std::unique_ptr<CVr22kDevice> device;
    std::unique_ptr<CVr22kIo> io;
    explicit IoFixture(bool native = false) {
        if (native) {
            device = std::make_unique<CNativeVr22kDevice>(readers, L"reader", NoDevicePacing());
        } else {
            device = std::make_unique<CVendorVr22kDevice>(readers, L"reader", NoDevicePacing());
        }
        io = std::make_unique<CVr22kIo>(device.get());
    }
    testing::FakeReaderState& Reader() { return *readers.state; }
};

// How the inner error comes about: the reader's detail record, or the native road failing ten times.
enum class Inner { NoResponse, UsbTransaction, OverCurrent, NativeLost };

// Has to run before the operation, as it scripts calls counted from 1. Codes 3, 12 and 11 lead to
// the inner errors 0x6000, 0x1002 and 0x8005.
void Arrange(IoFixture& f, Inner inner) {
    switch (inner) {
        case Inner::NoResponse:
            f.Reader().FailCall(1, 3, 17);
            break;
        case Inner::UsbTransaction:
            f.Reader().FailCall(1, 12, 17);
            break;
        case Inner::OverCurrent:
            f.Reader().FailCall(1, 11, 0);
            break;
        case Inner::NativeLost:
            // Ten failures use up every attempt of the native road; with nine the last attempt
            // would succeed. It needs a native fixture, because the driver road answers a failed
            // request by fetching the detail record instead of repeating.
            for (std::size_t call = 1; call <= 10; ++call) f.Reader().script[call].status = platform::Status::IoError;
            break;
    }
}

// The codes are 64 bits wide because the lost native road reports a value with every bit set.
struct WrapCase {
    const char* operation;
    Inner inner;
    std::uint64_t codes;
    const wchar_t* message;
};

// Compares whole names, so IdentifyCard does not also run IdentifyCardGetRegisters. A misspelt
// name runs nothing and shows up in the test as an operation without an error.
void RunOperation(CVr22kIo& io, const std::string& operation) {
    const CardSetting setting{0, 2, 0, 512};
    std::uint8_t buffer[1024] = {};
    if (operation == "IdentifyCard") io.IdentifyCard(setting);
    if (operation == "IdentifyCardGetRegisters") io.IdentifyCardGetRegisters(setting, buffer);
    if (operation == "LoginVendorMode") io.LoginVendorMode(setting, 7);
    if (operation == "LoginVendorModeByte") io.LoginVendorModeByte(setting, 7);
    if (operation == "GetCardRegisters") io.GetCardRegisters(buffer);
    if (operation == "GetCapacity") io.GetCapacity();
    if (operation == "WriteSectors") io.WriteSectors(0, 1, buffer);
    if (operation == "ReadSectors") io.ReadSectors(0, 1, buffer);
    if (operation == "MeasureCardSystemClock") io.MeasureCardSystemClock(1, 2, 3);
    if (operation == "VendorQuery") io.VendorQuery(0, 0, false, false);
    if (operation == "WriteBlock") io.WriteBlock(0, buffer);
    if (operation == "SendCommand") io.SendCommand(13, 0);
}

// A wrapped error takes the operation's code and puts its label before the inner message. Which
// inner errors pass unwrapped depends on the operation: identifying and login let both 0x1002 and
// 0x8005 through, writing sectors lets 0x1002 through but wraps 0x8005, and measuring the clock
// wraps even 0x1002. Register reads drop the inner message altogether.
TEST(CVr22kIo, ErrorWrapping) {
    const WrapCase cases[] = {
        {"IdentifyCard", Inner::NoResponse, 0x7001, L"[Identify Card] : CMD17 no response."},
        {"IdentifyCard", Inner::UsbTransaction, 0x1002, L" USB Transaction Error."},
        {"IdentifyCard", Inner::OverCurrent, 0x8005, L"[Error] : Card over current."},
        {"IdentifyCard", Inner::NativeLost, 0x7001, L"[Identify Card] : [Error] : Native SCSI command."},
        {"IdentifyCardGetRegisters", Inner::NoResponse, 0x7001, L"[Identify Card] : CMD17 no response."},
        {"LoginVendorMode", Inner::NoResponse, 0x8003, L"[Login Vendor Mode] : CMD17 no response."},
        {"LoginVendorMode", Inner::UsbTransaction, 0x1002, L" USB Transaction Error."},
        {"LoginVendorModeByte", Inner::OverCurrent, 0x8005, L"[Error] : Card over current."},
        {"GetCardRegisters", Inner::UsbTransaction, 0x7006, L"[Error] : Get card registers."},
        {"GetCapacity", Inner::NoResponse, 0x7006, L"[Error] : Get card registers."},
        {"WriteSectors", Inner::NativeLost, 0x7002, L"[Write sector] : [Error] : Native SCSI command."},
        {"WriteSectors", Inner::UsbTransaction, 0x1002, L" USB Transaction Error."},
        {"WriteSectors", Inner::OverCurrent, 0x7002, L"[Write sector] : [Error] : Card over current."},
        {"ReadSectors", Inner::NoResponse, 0x7003, L"[Read Sector] : CMD17 no response."},
        {"ReadSectors", Inner::UsbTransaction, 0x1002, L" USB Transaction Error."},
        {"MeasureCardSystemClock", Inner::UsbTransaction, 0x8004,
         L"[Measure Card System Clock] :  USB Transaction Error."},
        {"VendorQuery", Inner::NoResponse, 0x7002, L"[Write sector] : CMD17 no response."},
        {"WriteBlock", Inner::NoResponse, 0x6000, L"CMD17 no response."},  // passes unchanged
        {"SendCommand", Inner::NativeLost, ~std::uint64_t{0}, L"[Error] : Native SCSI command."},
    };
    for (const WrapCase& c : cases) {
        // Only the lost road needs the native device; the other inner errors come from a detail
        // record over the driver.
        IoFixture f(c.inner == Inner::NativeLost);
        Arrange(f, c.inner);
        try {
            RunOperation(*f.io, c.operation);
            ADD_FAILURE() << c.operation << ": no error";
        } catch (const CError& error) {
            EXPECT_EQ(error.GetCodes(), c.codes) << c.operation;
            EXPECT_EQ(error.Message(), c.message) << c.operation;
        }
        EXPECT_TRUE(f.device->IsOpen()) << c.operation;
    }
}

TEST(CVr22kIo, ResponseBytesAreStoredInReverseOrder) {
    IoFixture f;
    // Replies are keyed by the first two command bytes. The card command goes out as 0xF835 and
    // this second command fetches its response, with the wanted length in byte 3.
    f.Reader().replies[0xFA02] = {0x01, 0x02, 0x03, 0x04};
    std::uint8_t response[4] = {};
    // The caller's buffer gets the last byte received first: 01 02 03 04 from the reader ends up
    // as 04 03 02 01.
    f.io->SendCommandGetResponse(13, 0x00010000, 4, response);
    EXPECT_EQ(Bytes(response, response + 4), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(f.Reader().Opcodes(), (std::vector<std::uint16_t>{0xF835, 0xFA02}));
    EXPECT_EQ(f.Reader().sent[1].cdb[3], 4);
}

// What the command fields cannot carry, and resources the library does not have, are refused with
// their own codes before anything is sent.
TEST(CVr22kIo, RequestsTheReaderCannotTakeAreRefusedUnsent) {
    struct Case {
        const char* name;
        std::function<void(CVr22kIo&)> call;
        std::int32_t code;
    };
    // The length of a response travels in a single byte, so 255 is the most it can say and 256
    // would arrive as 0. The resource case fails with its own code and needs no reader either.
    const Case cases[] = {
        {"a 256-byte response",
         [](CVr22kIo& io) {
             std::uint8_t response[256] = {};
             io.SendCommandGetResponse(13, 0, 256, response);
         },
         error_code::kCommandTooLarge},
        {"a resource", [](CVr22kIo& io) { io.DownloadResource(L"firmware"); }, error_code::kNoResource},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so the check that nothing was sent concerns this request
        // alone.
        IoFixture f;
        try {
            c.call(*f.io);
            ADD_FAILURE() << c.name << " was sent";
        } catch (const CError& e) {
            EXPECT_EQ(e.Code(), c.code) << c.name;
            EXPECT_EQ(e.SubCode(), 0) << c.name;
        }
        EXPECT_TRUE(f.Reader().sent.empty()) << c.name;
    }
}

TEST(CVr22kIo, RegisterCopyIsExactly622Bytes) {
    IoFixture f;
    f.Reader().replies[0xFA05] = Bytes(1024, 0x5A);
    // The filler 0xCC differs from the reply's 0x5A, so a copy even one byte too long shows in the
    // last 78 bytes. All 1024 bytes are transferred but only 622 reach the caller, whose buffer
    // may therefore be smaller than the transfer.
    Bytes out(700, 0xCC);
    f.io->GetCardRegisters(out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 622), Bytes(622, 0x5A));
    EXPECT_EQ(Bytes(out.begin() + 622, out.end()), Bytes(78, 0xCC));
    EXPECT_EQ(f.Reader().sent[0].length, 1024u);
}

// Register blocks with the CSD at offset 20.
Bytes RegistersWithCsd(std::initializer_list<std::pair<int, std::uint8_t>> csdBytes) {
    // Indexes count from the start of the CSD, and bytes not listed stay 0. Byte 0 is then 0 as
    // well, and its top two bits select the layout: 0 means version 1.0.
    Bytes block(1024, 0);
    for (const auto& [index, value] : csdBytes) block[20 + index] = value;
    return block;
}

// The 1.0 fields are split across bytes. C_SIZE is 3 x 1024 from byte 6, 0xFF x 4 from byte 7 and
// 3 from the top of byte 8, together 4095. C_SIZE_MULT is 3 x 2 from byte 9 plus the top bit of
// byte 10, so 7 and a factor of 512. That gives 4096 x 512 = 2097152 blocks of 512 bytes.
TEST(CVr22kIo, CapacityThroughBothCsdVersions) {
    struct Case {
        const char* name;
        Bytes registers;
        std::uint32_t sectors;
    };
    const Case cases[] = {
        // Version 2.0: C_SIZE 0x3FFF -> 16384 x 512 KiB = 8 GiB.
        {"2.0", RegistersWithCsd({{0, 0x40}, {8, 0x3F}, {9, 0xFF}}), 16777216},
        // Version 1.0: READ_BL_LEN 9, C_SIZE 4095, C_SIZE_MULT 7 -> 4096 x 512 x 512 = 1 GiB.
        {"1.0", RegistersWithCsd({{5, 0x09}, {6, 0x03}, {7, 0xFF}, {8, 0xC0}, {9, 0x03}, {10, 0x80}}), 2097152},
        // Structure 2 or 3 is not 2.0: the 1.0 layout reads it.
        {"reserved", RegistersWithCsd({{0, 0x80}, {5, 0x09}, {6, 0x03}, {7, 0xFF}, {8, 0xC0}, {9, 0x03}, {10, 0x80}}),
         2097152},
    };
    for (const Case& c : cases) {
        IoFixture f;
        f.Reader().replies[0xFA05] = c.registers;
        EXPECT_EQ(f.io->GetCapacity(), c.sectors) << c.name;
        // One register read is all it takes; the capacity is worked out from that block without
        // asking the card again.
        EXPECT_EQ(f.Reader().Opcodes(), (std::vector<std::uint16_t>{0xFA05})) << c.name;
    }
}

TEST(CVr22kIo, TwoCommandOperationsAndTheirAnswers) {
    IoFixture f;
    // The high byte comes first: 0x012C is 300. The value is fetched by a second command, after
    // the one that carries the three arguments in bytes 3 to 5.
    f.Reader().replies[0xF903] = {0x01, 0x2C};
    EXPECT_EQ(f.io->MeasureCardSystemClock(1, 2, 3), 300);
    EXPECT_EQ(f.Reader().sent[0].cdb, (Bytes{0xF8, 0x28, 0x00, 0x01, 0x02, 0x03, 0, 0, 0, 0, 0, 0}));
    f.Reader().replies[0xF833] = {0x12, 0x34, 0x56, 0x78};
    // Only the first two of the four reply bytes make up the result, again with the high byte
    // first.
    EXPECT_EQ(f.io->VendorQuery(1, 2, true, true), 0x1234);
    f.Reader().replies[0xF837] = {0x47, 0x30, 0x01, 0x00};
    CardSetting setting;
    f.io->GetControllerType(setting, 0);
    // Each word takes a single reply byte here, 0x47 from the first and 0x30 from the second; they
    // are not joined into one 16-bit value.
    EXPECT_EQ(setting.word0, 0x47);
    EXPECT_EQ(setting.word1, 0x30);
    EXPECT_EQ(f.Reader().Opcodes(), (std::vector<std::uint16_t>{0xF828, 0xF903, 0xF833, 0xF837}));
}

TEST(CVr22kIo, SectorCountsThatCannotTravelAreRefusedBeforeSending) {
    IoFixture f;
    // One sector is enough room although the calls ask for far more, because each has to be
    // refused before any data moves.
    std::uint8_t sector[512];
    try {
        f.io->ReadSectors(0, 0x800000, sector);  // 2^23 x 512 wraps the 32-bit length to 0
        ADD_FAILURE() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.Code(), 0x7003);
    }
    try {
        f.io->ReadDataBlock(17, 0, 0x10000, sector);  // would travel as a block length of 0
        ADD_FAILURE() << "no error";
    } catch (const CError&) {
    }
    // A response longer than one byte can count: the card command itself must not go out either.
    std::uint8_t response[256] = {};
    try {
        f.io->SendCommandGetResponse(13, 0, 256, response);
        ADD_FAILURE() << "no error";
    } catch (const CError&) {
    }
    // All three calls share this fixture, so a command sent by any one of them fails the test
    // here. That matters most for the response, where the card command would otherwise go out
    // before its length is ever used.
    EXPECT_TRUE(f.Reader().sent.empty());
}

}  // namespace
}  // namespace carvisk
