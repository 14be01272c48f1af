// The vendor reader emulator: command block wrappers written out byte by byte, their answers, and
// the 18-byte detail error record after a failed command.
#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace carvisk::simtest {
namespace {

using platform::Status;

// Must name the same device as "devicePath" in ReaderWorld. The raw string there holds JSON
// escapes and this literal holds C++ escapes, but both come out as the same path.
constexpr wchar_t kPath[] = L"\\\\?\\usb#vid_0bda&pid_0301#sim#{reader}";

// The faults text is pasted into the JSON unchanged, so it must be a complete object; the default
// "{}" sets no faults.
std::string ReaderWorld(const std::string& faults = "{}") {
    return R"({"readers": [{"devicePath": "\\\\?\\usb#vid_0bda&pid_0301#sim#{reader}", "faults": )" + faults +
           R"(, "card": {"capacity": 8589934592, "geometry": {"totalVBCountOfFlash": 512}}}]})";
}

// "USBC", tag 08 90 F1 81, length little-endian, flags, LUN 0, command length, 12 command bytes.
struct Cbw {
    // Bytes not listed start as zero, and the constructor leaves byte 13, the LUN, that way.
    std::uint8_t bytes[31] = {0x55, 0x53, 0x42, 0x43, 0x08, 0x90, 0xF1, 0x81};
    // At most 16 command bytes may be passed: they start at 15, and 15 + 16 fills the 31 bytes. A
    // length of 1024 is stored as 00 04 00 00.
    Cbw(std::uint32_t length, bool in, std::uint8_t commandLength, std::initializer_list<std::uint8_t> cdb) {
        bytes[8] = static_cast<std::uint8_t>(length);
        bytes[9] = static_cast<std::uint8_t>(length >> 8);
        bytes[10] = static_cast<std::uint8_t>(length >> 16);
        bytes[11] = static_cast<std::uint8_t>(length >> 24);
        bytes[12] = in ? 0x80 : 0x00;
        // Stated separately from the list, which may be shorter: FA 01 below lists 11 bytes for a
        // length of 12, and the last one stays zero.
        bytes[14] = commandLength;
        int i = 15;
        for (std::uint8_t b : cdb) bytes[i++] = b;
    }
};

// The driver road's answer folded into one status: IoError also for a command the reader failed.
Status Send(platform::DriverRoadDevice& d, const std::uint8_t (&cbw)[31], void* data, std::uint32_t length, bool in) {
    platform::CommandBlockResult result;
    const Status status = d.SendCommandBlock(cbw, data, length, in, result);
    // The result is looked at only when the call itself went through.
    if (status != Status::Ok) return status;
    return result.Passed(length) ? Status::Ok : Status::IoError;
}

// Uses EXPECT_EQ because the ASSERT macros return without a value and so cannot stand in a
// function that returns one.
std::unique_ptr<platform::DriverRoadDevice> OpenDriverRoad(SimWorld& w) {
    std::unique_ptr<platform::DriverRoadDevice> d;
    EXPECT_EQ(w.backend->Readers().OpenDriverRoad(kPath, d), Status::Ok);
    return d;
}

std::unique_ptr<platform::PassThroughDevice> OpenPassThrough(SimWorld& w) {
    std::unique_ptr<platform::PassThroughDevice> d;
    EXPECT_EQ(w.backend->Readers().OpenPassThrough(kPath, d), Status::Ok);
    return d;
}

// Fetches the record with F9 02, which is itself a command to the reader. The 0xCC filling makes
// bytes the reader did not write stand out from real zeros.
Bytes DetailRecord(platform::DriverRoadDevice& d) {
    Bytes record(18, 0xCC);
    const Cbw f902(18, true, 8, {0xF9, 0x02});
    EXPECT_EQ(Send(d, f902.bytes, record.data(), 18, true), Status::Ok);
    return record;
}

TEST(VendorReader, RegisterBlockCarriesTheCsdAtOffset20) {
    SimWorld w(ReaderWorld());
    auto d = OpenDriverRoad(w);
    Bytes block(1024, 0xCC);
    const Cbw fa05(1024, true, 12, {0xFA, 0x05, 0x04, 0x00});
    ASSERT_EQ(Send(*d, fa05.bytes, block.data(), 1024, true), Status::Ok);
    EXPECT_EQ(block[20], 0x40);  // CSD 2.0, C_SIZE 0x3FFF for 8 GiB
    // C_SIZE lies in CSD bytes 7 to 9, so at 27 to 29 of the block. It counts 512 KiB units less
    // one: 8589934592 / 524288 - 1 = 16383 = 0x3FFF.
    EXPECT_EQ(Bytes(block.begin() + 27, block.begin() + 30), (Bytes{0x00, 0x3F, 0xFF}));
    EXPECT_EQ(block[35] & 1, 1);  // CSD end bit
}

TEST(VendorReader, SectorWriteAndReadThroughBothRoads) {
    SimWorld w(ReaderWorld());
    auto driver = OpenDriverRoad(w);
    Bytes data(1024);
    // As 7 is odd, every run of 256 bytes holds each value once, so a shifted or lost byte shows
    // up in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    // FA 01: sector 0x1234, 2 sectors.
    const Cbw fa01(1024, false, 12, {0xFA, 0x01, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00, 0x02, 0x03});
    ASSERT_EQ(Send(*driver, fa01.bytes, data.data(), 1024, false), Status::Ok);

    // The second road needs no wrapper: the 12 command bytes go straight into the request. Equal
    // data proves that both roads end at the same card.
    auto native = OpenPassThrough(w);
    Bytes back(1024, 0);
    platform::ScsiRequest r;
    const std::uint8_t cdb[] = {0xFA, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00, 0x02, 0x03, 0x00};
    std::copy(std::begin(cdb), std::end(cdb), r.cdb);
    r.cdbLength = 12;
    r.direction = platform::ScsiDirection::In;
    r.buffer = back.data();
    r.transferLength = 1024;
    ASSERT_EQ(native->SendScsi(r), Status::Ok);
    // Status::Ok only says that the call went through; the reader's verdict on the command is in
    // scsiStatus.
    EXPECT_EQ(r.scsiStatus, 0);
    EXPECT_EQ(back, data);
}

TEST(VendorReader, WriteBlockCommandSectorsSwitchTheCard) {
    SimWorld w(ReaderWorld());
    auto d = OpenDriverRoad(w);
    // The reader gets an ordinary 512-byte block write. It is the content of the sector that makes
    // the card change its mode.
    Bytes enter = CommandSector(true, 2);
    // F8 36 out: CMD24 with argument 0, block length 512.
    const Cbw f836(512, false, 12, {0xF8, 0x36, 0, 0, 0, 0, 24, 0x26, 0, 0x02, 0x00, 0x00});
    ASSERT_EQ(Send(*d, f836.bytes, enter.data(), 512, false), Status::Ok);
    EXPECT_EQ(w.world->readers[0]->Card()->Mode(), 2);
    const auto log = w.world->readers[0]->Log().Entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].what, "F8 36");
    EXPECT_EQ(log[0].length, 512u);
}

// Reading a response takes two commands in this order: F8 35 sends the SD command without any
// data, then FA 02 fetches the 16 response bytes. They come reversed, whereas the register block
// carries the CSD in forward order.
TEST(VendorReader, ResponseBytesTravelLeastSignificantFirst) {
    SimWorld w(ReaderWorld());
    auto d = OpenDriverRoad(w);
    const Cbw cmd9(0, false, 12, {0xF8, 0x35, 0x00, 0x00, 0x01, 0x00, 9, 12});  // CMD9: the CSD
    ASSERT_EQ(Send(*d, cmd9.bytes, nullptr, 0, false), Status::Ok);
    Bytes response(16);
    const Cbw fa02(16, true, 12, {0xFA, 0x02, 0x00, 16});
    ASSERT_EQ(Send(*d, fa02.bytes, response.data(), 16, true), Status::Ok);
    EXPECT_EQ(response[15], 0x40);  // CSD byte 0 arrives last
}

// A plain number in "failCommands" yields detail code 3 and CMD17, the single block read; the
// object form can replace either value.
TEST(VendorReader, DetailErrorRecordAfterAFailedCommand) {
    struct Case {
        const char* faults;
        std::uint8_t code;
        std::uint8_t sdCommand;
    };
    const Case cases[] = {
        {R"({"failCommands": [1]})", 3, 17},
        {R"({"failCommands": [{"command": 1, "detailCode": 1}]})", 1, 17},
        {R"({"failCommands": [{"command": 1, "detailCode": 12, "sdCommand": 8}]})", 12, 8},
    };
    for (const Case& c : cases) {
        // A fresh world for each case restarts the command count, so the fault meets the first
        // command again.
        SimWorld w(ReaderWorld(c.faults));
        auto d = OpenDriverRoad(w);
        Bytes sector(512);
        const Cbw fa00(512, true, 12, {0xFA, 0x00, 0, 0, 0, 0, 0, 0, 0, 1, 3});
        EXPECT_EQ(Send(*d, fa00.bytes, sector.data(), 512, true), Status::IoError) << c.faults;
        // Must come before any further read, since a successful command clears the record.
        // Fetching it succeeds because only command 1 is set to fail.
        const Bytes record = DetailRecord(*d);
        EXPECT_EQ(record[2], 0xF0) << c.faults;
        EXPECT_EQ(record[11], c.sdCommand) << c.faults;
        EXPECT_EQ(record[12], 1) << c.faults;
        EXPECT_EQ(record[13], c.code) << c.faults;
        // The next command succeeds and clears the record.
        EXPECT_EQ(Send(*d, fa00.bytes, sector.data(), 512, true), Status::Ok);
        EXPECT_EQ(DetailRecord(*d)[12], 0);
    }
}

// The two lists fail at different levels but share one command count. Command 1 is delivered and
// answered with a non-zero SCSI status, command 2 fails in the call and is not delivered, and
// command 3 passes.
TEST(VendorReader, NativeRoadReportsFailuresAsScsiStatus) {
    SimWorld w(ReaderWorld(R"({"failCommands": [1], "driverFailCommands": [2]})"));
    auto d = OpenPassThrough(w);
    platform::ScsiRequest r;
    r.cdb[0] = 0xF8;
    r.cdb[1] = 0x0B;
    r.cdb[8] = 2;
    r.cdbLength = 13;
    EXPECT_EQ(d->SendScsi(r), Status::Ok);
    EXPECT_TRUE(r.delivered);
    EXPECT_NE(r.scsiStatus, 0);
    EXPECT_EQ(d->SendScsi(r), Status::IoError);  // the pass-through call itself fails
    EXPECT_FALSE(r.delivered);
    EXPECT_EQ(d->SendScsi(r), Status::Ok);
    EXPECT_EQ(r.scsiStatus, 0);
}

// Only identify attempts use up the count: the detail record fetched after the first failure does
// not, so the second attempt still fails and the third passes.
TEST(VendorReader, IdentifyFailsTheFirstNTimes) {
    SimWorld w(ReaderWorld(R"({"identifyFailures": 2})"));
    auto d = OpenDriverRoad(w);
    const Cbw identify(0, false, 13, {0xF8, 0x0B, 0, 0, 0, 0, 0, 0, 2, 18, 0, 1});
    EXPECT_EQ(Send(*d, identify.bytes, nullptr, 0, false), Status::IoError);
    EXPECT_EQ(DetailRecord(*d)[13], 0);  // card initialization timeout
    EXPECT_EQ(Send(*d, identify.bytes, nullptr, 0, false), Status::IoError);
    EXPECT_EQ(Send(*d, identify.bytes, nullptr, 0, false), Status::Ok);
}

TEST(VendorReader, MalformedWrapperIsRefused) {
    SimWorld w(ReaderWorld());
    auto d = OpenDriverRoad(w);
    Bytes sector(512);
    // The wrapper announces 1024 bytes while the call passes 512, and the two must agree.
    Cbw wrongLength(1024, true, 12, {0xFA, 0x00, 0, 0, 0, 0, 0, 0, 0, 1, 3});
    EXPECT_EQ(Send(*d, wrongLength.bytes, sector.data(), 512, true), Status::IoError);
    // Here the lengths agree and only the signature is wrong, reading "USBS". Send folds both
    // kinds of failure into IoError, so the test does not tell where the refusal happens.
    Cbw badSignature(512, true, 12, {0xFA, 0x00, 0, 0, 0, 0, 0, 0, 0, 1, 3});
    badSignature.bytes[3] = 'S';
    EXPECT_EQ(Send(*d, badSignature.bytes, sector.data(), 512, true), Status::IoError);
}

}  // namespace
}  // namespace carvisk::simtest
