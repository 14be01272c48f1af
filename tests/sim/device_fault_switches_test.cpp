// The device fault switches of the world format at the level of single commands: what a short
// transfer and an error status look like on a drive and on both roads of the vendor reader.
#include <gtest/gtest.h>

#include "sim/scsi_call.h"
#include "sim_test_support.h"

namespace carvisk::simtest {
namespace {

using platform::Status;

sim::ScsiCall Rw10Call(bool write, std::uint32_t lba, std::uint16_t count, std::uint8_t* buffer) {
    const platform::ScsiRequest r = Rw10(write, lba, count, buffer);
    sim::ScsiCall call;
    std::copy(std::begin(r.cdb), std::end(r.cdb), call.cdb);
    call.cdbLength = r.cdbLength;
    call.direction = write ? sim::DataDirection::Out : sim::DataDirection::In;
    call.buffer = buffer;
    call.length = r.transferLength;
    return call;
}

TEST(DeviceFaultSwitches, DriveShortTransferMovesHalfWithGoodStatusAndReportsTheRest) {
    SimWorld w(R"({"drives": [{"name": "E:", "capacity": 1073741824, "card": {},
                   "faults": {"shortTransferCommands": [2, 3]}}]})");
    sim::SimDrive& drive = *w.world->FindDrive(L"E:");
    Bytes data(1024, 0x5A);
    sim::ScsiCall write = Rw10Call(true, 100, 2, data.data());
    drive.Execute(write);  // command 1: whole
    ASSERT_TRUE(write.delivered);

    Bytes back(1024, 0xCC);
    sim::ScsiCall read = Rw10Call(false, 100, 2, back.data());
    drive.Execute(read);  // command 2: half
    EXPECT_TRUE(read.delivered);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.residual, 512u);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 512), Bytes(512, 0x5A));
    EXPECT_EQ(Bytes(back.begin() + 512, back.end()), Bytes(512, 0xCC)) << "the rest of the buffer stays";

    Bytes other(1024, 0x77);
    sim::ScsiCall halfWrite = Rw10Call(true, 100, 2, other.data());
    drive.Execute(halfWrite);  // command 3: half of a write reaches the card
    EXPECT_EQ(halfWrite.residual, 512u);
    Bytes stored(1024);
    ASSERT_TRUE(drive.Card()->Read(100, 2, stored.data()));
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 512), Bytes(512, 0x77));
    EXPECT_EQ(Bytes(stored.begin() + 512, stored.end()), Bytes(512, 0x5A));
}

// FA 00: read one sector at LBA 0.
constexpr std::uint8_t kReadSectorCdb[12] = {0xFA, 0x00, 0, 0, 0, 0, 0, 0, 0, 1, 3, 0};

TEST(DeviceFaultSwitches, ReaderShortTransfersAndErrorStatusOnBothRoads) {
    SimWorld w(R"({"readers": [{"devicePath": "R", "card": {"capacity": 1073741824},
        "faults": {"shortTransferCommands": [1, 2], "scsiStatusCommands": [3, 4], "scsiStatus": 8}}]})");
    sim::SimReader& reader = *w.world->readers[0];
    std::unique_ptr<platform::DriverRoadDevice> driver;
    std::unique_ptr<platform::PassThroughDevice> native;
    ASSERT_EQ(w.backend->Readers().OpenDriverRoad(L"R", driver), Status::Ok);
    ASSERT_EQ(w.backend->Readers().OpenPassThrough(L"R", native), Status::Ok);
    std::uint8_t cbw[31] = {'U', 'S', 'B', 'C', 1, 0, 0, 0, 0x00, 0x02, 0x00, 0x00, 0x80, 0, 12};
    std::copy(std::begin(kReadSectorCdb), std::end(kReadSectorCdb), cbw + 15);
    Bytes sector(512);
    platform::CommandBlockResult result;

    // Short: the driver's byte count falls short, so the driver road fails; the native road's
    // request completes with good status and half the data.
    EXPECT_EQ(driver->SendCommandBlock(cbw, sector.data(), 512, true, result), Status::Ok);
    EXPECT_TRUE(result.residue != 0 || result.status != 0);
    sim::ScsiCall call;
    std::copy(std::begin(kReadSectorCdb), std::end(kReadSectorCdb), call.cdb);
    call.cdbLength = 12;
    call.direction = sim::DataDirection::In;
    call.buffer = sector.data();
    call.length = 512;
    reader.SendScsi(call);
    EXPECT_TRUE(call.delivered);
    EXPECT_EQ(call.status, 0);
    EXPECT_EQ(call.residual, 256u);

    // Error status: the native road gets the configured status, the driver road fails; the detail
    // record stays clear either way.
    platform::ScsiRequest r;
    std::copy(std::begin(kReadSectorCdb), std::end(kReadSectorCdb), r.cdb);
    r.cdbLength = 12;
    r.direction = platform::ScsiDirection::In;
    r.buffer = sector.data();
    r.transferLength = 512;
    EXPECT_EQ(native->SendScsi(r), Status::Ok);
    EXPECT_TRUE(r.delivered);
    EXPECT_EQ(r.scsiStatus, 8);
    EXPECT_EQ(driver->SendCommandBlock(cbw, sector.data(), 512, true, result), Status::Ok);
    EXPECT_TRUE(result.residue != 0 || result.status != 0);
    Bytes record(18, 0xCC);
    std::uint8_t f902[31] = {'U', 'S', 'B', 'C', 2, 0, 0, 0, 18, 0, 0, 0, 0x80, 0, 8, 0xF9, 0x02};
    ASSERT_EQ(driver->SendCommandBlock(f902, record.data(), 18, true, result), Status::Ok);
    EXPECT_EQ(record, Bytes(18, 0));
}

}  // namespace
}  // namespace carvisk::simtest
