// SG_IO through the real ioctl entry on a mocked disk node, answered by the simulated devices: the
// ordinary reader's commands on Linux (READ CAPACITY, READ and WRITE(10)) and the vendor reader's
// native road (reader type 2) over a whole acquisition; good status, CHECK CONDITION with sense, a
// residue, host and driver failures, a time-out and a vanished device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "library/host_api.h"
#include "library/session.h"
#include "platform/linux/sg_io_request.h"
#include "platform/platform.h"
#include "sg_io_testbed.h"
#include "sim/world.h"
#include "tests/library/support/config_files.h"

namespace carvisk::test {
namespace {

using platform::ScsiDirection;
using platform::ScsiRequest;
using platform::Status;

platform::ScsiRequest Rw10(bool write, std::uint32_t lba, std::vector<std::uint8_t>& data) {
    ScsiRequest r;
    r.cdb[0] = write ? 0x2A : 0x28;
    r.cdb[2] = static_cast<std::uint8_t>(lba >> 24);
    r.cdb[3] = static_cast<std::uint8_t>(lba >> 16);
    r.cdb[4] = static_cast<std::uint8_t>(lba >> 8);
    r.cdb[5] = static_cast<std::uint8_t>(lba);
    r.cdb[8] = static_cast<std::uint8_t>(data.size() / 512);
    r.cdbLength = 10;
    r.direction = write ? ScsiDirection::Out : ScsiDirection::In;
    r.buffer = data.data();
    r.transferLength = static_cast<std::uint32_t>(data.size());
    return r;
}

// An open descriptor of the testbed's /dev/sdb; every ioctl on it goes to the testbed's handler.
struct Node {
    Node() : fd(::open("/dev/sdb", O_RDWR | O_CLOEXEC)) {}
    ~Node() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

class OrdinaryReaderSgIo : public ::testing::Test {
protected:
    void SetUp() override {
        world_ = sim::LoadWorldText(R"({"drives": [{"name": "E:", "card": {"capacity": 4194304}}]})", "");
        drive_ = world_->drives[0];
        bed_ = std::make_unique<SgIoTestbed>([drive = drive_](sim::ScsiCall& call) { drive->Execute(call); });
        node_ = std::make_unique<Node>();
        ASSERT_GE(node_->fd, 0);
    }
    Status Send(ScsiRequest& request) {
        platform::native::DeviceSgIoChannel channel(node_->fd);
        return platform::native::SendThroughSgIo(channel, request);
    }

    std::shared_ptr<sim::World> world_;
    std::shared_ptr<sim::SimDrive> drive_;
    std::unique_ptr<SgIoTestbed> bed_;
    std::unique_ptr<Node> node_;
};

// Good status: the data phase goes both ways through the real ioctl, with the default time-out.
TEST_F(OrdinaryReaderSgIo, GoodStatusMovesTheData) {
    std::vector<std::uint8_t> capacity(8);
    ScsiRequest readCapacity;
    readCapacity.cdb[0] = 0x25;
    readCapacity.cdbLength = 10;
    readCapacity.direction = ScsiDirection::In;
    readCapacity.buffer = capacity.data();
    readCapacity.transferLength = 8;
    ASSERT_EQ(Send(readCapacity), Status::Ok);
    EXPECT_TRUE(readCapacity.delivered);
    EXPECT_EQ(readCapacity.scsiStatus, 0);
    EXPECT_EQ(capacity, (std::vector<std::uint8_t>{0, 0, 0x1F, 0xFF, 0, 0, 2, 0}));  // 8192 sectors of 512
    EXPECT_EQ(bed_->LastTimeoutMs(), platform::kScsiDefaultTimeoutSeconds * 1000u);

    std::vector<std::uint8_t> out(1024), in(1024);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 11 + 5);
    ScsiRequest write = Rw10(true, 7, out);
    ASSERT_EQ(Send(write), Status::Ok);
    EXPECT_EQ(write.scsiStatus, 0);
    std::vector<std::uint8_t> onCard(1024);
    ASSERT_TRUE(drive_->Card()->Read(7, 2, onCard.data()));
    EXPECT_EQ(onCard, out);
    ScsiRequest read = Rw10(false, 7, in);
    ASSERT_EQ(Send(read), Status::Ok);
    EXPECT_EQ(in, out);
    EXPECT_EQ(read.residual, 0u);
}

// The device's CHECK CONDITION arrives with its sense data; what the host adapter, the driver or
// the time-out say makes the request undelivered; a residue is reported as such.
TEST_F(OrdinaryReaderSgIo, StatusSenseResidueHostDriverAndTimeOut) {
    std::vector<std::uint8_t> data(512);
    ScsiRequest pastEnd = Rw10(false, 8192, data);
    ASSERT_EQ(Send(pastEnd), Status::Ok);
    EXPECT_TRUE(pastEnd.delivered);
    EXPECT_EQ(pastEnd.scsiStatus, 2);
    ASSERT_EQ(pastEnd.senseLength, 18);
    EXPECT_EQ(pastEnd.sense[2], 0x05);   // illegal request
    EXPECT_EQ(pastEnd.sense[12], 0x21);  // logical block address out of range

    struct Case {
        SgIoFault fault;
        Status status;
        bool delivered;
        std::uint32_t residual;
    };
    const Case cases[] = {
        {SgIoFault::Residue, Status::Ok, true, 256},         {SgIoFault::HostError, Status::IoError, false, 0},
        {SgIoFault::DriverError, Status::IoError, false, 0}, {SgIoFault::TimeOut, Status::IoError, false, 0},
        {SgIoFault::NoDevice, Status::NotFound, false, 0},
    };
    for (const Case& c : cases) {
        bed_->Plan(c.fault);
        ScsiRequest read = Rw10(false, 0, data);
        EXPECT_EQ(Send(read), c.status) << static_cast<int>(c.fault);
        EXPECT_EQ(read.delivered, c.delivered) << static_cast<int>(c.fault);
        EXPECT_EQ(read.residual, c.residual) << static_cast<int>(c.fault);
        EXPECT_EQ(read.senseLength, 0) << static_cast<int>(c.fault);
    }
    // After each fault the next command goes through again.
    ScsiRequest read = Rw10(false, 0, data);
    EXPECT_EQ(Send(read), Status::Ok);
    EXPECT_EQ(read.scsiStatus, 0);
}

class VendorNativeRoadSgIo : public ::testing::Test {
protected:
    void SetUp() override {
        auto world = sim::LoadWorldText(R"({"readers": [{"devicePath": "usb", "card": {"capacity": 8388608,
            "entryKey": "KDSMART3", "header": {"headerVersion": 1}, "geometry": {"totalVBCountOfFlash": 300}}}]})",
                                        "");
        reader_ = world->readers[0];
        std::vector<std::uint8_t> pattern(512);
        for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 13 + 1);
        reader_->Card()->Write(0, 1, pattern.data());
        before_ = pattern;
        bed_ = std::make_unique<SgIoTestbed>([reader = reader_](sim::ScsiCall& call) { reader->SendScsi(call); });
        WriteScrambledConfig(folder_.Path() / "config",
                             L"[Authorization]\r\nVendor ID=3;\r\n[SMART Entry]\r\n3=KDSMART3;\r\n"
                             L"[Flash Type Name]\r\n45 de 94 93 76 51=BiCS3 TLC;\r\n");
    }
    // One reading of reader type 2 on /dev/sdb through the native backend; 0 on success.
    int Read(HostApi& api) {
        EXPECT_EQ(api.SetConfigPath(NarrowPath(folder_.Path() / "config")), 0);
        api.SetSmartVersion(2);
        api.SetFuncSel(7);
        api.SetReaderType(2);
        api.SetDeviceName("/dev/sdb");
        return api.GetSmartInfo();
    }
    std::vector<std::uint8_t> SectorZero() const {
        std::vector<std::uint8_t> sector(512);
        reader_->Card()->Read(0, 1, sector.data());
        return sector;
    }

    std::shared_ptr<sim::SimReader> reader_;
    std::vector<std::uint8_t> before_;
    std::unique_ptr<SgIoTestbed> bed_;
    TempFolder folder_;
};

// A whole acquisition of the native road, every vendor command through the real ioctl(SG_IO).
TEST_F(VendorNativeRoadSgIo, WholeAcquisition) {
    auto backend = platform::MakeNativeBackend();
    Session session(*backend);
    HostApi api(session);
    ASSERT_EQ(Read(api), 0) << api.GetErrorMessage();
    EXPECT_GT(api.GetTotalEraseCount(), 0u);
    EXPECT_GT(bed_->Requests(), 10);
    EXPECT_EQ(SectorZero(), before_);
    EXPECT_EQ(reader_->Card()->Mode(), 0);
}

// A failure of the request on one command in the middle of the reading is retried and the reading
// succeeds; one that lasts through every retry fails the reading, and so does a residue at once (the
// command came back, short). What the road does after it (leave the mode, write sector 0 back) goes
// through, so the card is left as it was either way.
TEST_F(VendorNativeRoadSgIo, FaultsInMidReading) {
    struct Case {
        SgIoFault fault;
        int times;
        bool fails;
    };
    const Case cases[] = {
        {SgIoFault::Residue, 1, true},      {SgIoFault::HostError, 1, false},   {SgIoFault::HostError, 10, true},
        {SgIoFault::DriverError, 1, false}, {SgIoFault::DriverError, 10, true}, {SgIoFault::TimeOut, 1, false},
        {SgIoFault::TimeOut, 10, true},     {SgIoFault::NoDevice, 1, false},    {SgIoFault::NoDevice, 10, true},
    };
    for (const Case& c : cases) {
        auto backend = platform::MakeNativeBackend();
        Session session(*backend);
        HostApi api(session);
        bed_->Plan(c.fault, 8, c.times);
        const std::string what = std::to_string(static_cast<int>(c.fault)) + " x" + std::to_string(c.times);
        EXPECT_EQ(Read(api) != 0, c.fails) << what << ": " << api.GetErrorMessage();
        api.CloseDeviceHandle();
        EXPECT_EQ(SectorZero(), before_) << what;
        EXPECT_EQ(reader_->Card()->Mode(), 0) << what;
    }
}

}  // namespace
}  // namespace carvisk::test
