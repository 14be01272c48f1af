// The vendor reader's Linux roads through the distribution's real libusb and the real open, stat
// and ioctl entries, against a umockdev testbed whose usbdevfs answers come from the simulated
// reader: the reader found by each path form, a whole acquisition, every transport fault of the
// bulk-only exchange, and the refusals while a volume of the reader is mounted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "library/host_api.h"
#include "library/session.h"
#include "library/transport/vr22k_commands.h"
#include "platform/linux/bulk_only_transport.h"
#include "platform/linux/usb_reader_device.h"
#include "platform/platform.h"
#include "sim/world.h"
#include "tests/library/support/config_files.h"
#include "usb_reader_testbed.h"

namespace carvisk::test {
namespace {

using platform::Status;
using platform::native::BulkOnlyChannel;
using platform::native::BulkOnlyCommand;
using platform::native::OpenUsbReaderChannel;

constexpr const char* kMountedPartition = "40 21 8:17 / /media/card rw,relatime shared:9 - vfat /dev/sdb1 rw";

std::shared_ptr<sim::SimReader> NewReader() {
    auto world = sim::LoadWorldText(R"({"readers": [{"devicePath": "usb", "card": {"capacity": 8388608,
        "entryKey": "KDSMART3", "header": {"headerVersion": 1}, "geometry": {"totalVBCountOfFlash": 300}}}]})",
                                    "");
    return world->readers[0];
}

std::vector<std::uint8_t> SectorZero(sim::SimReader& reader) {
    std::vector<std::uint8_t> sector(512);
    reader.Card()->Read(0, 1, sector.data());
    return sector;
}

// Outside umockdev's preload no testbed can stand in for /sys and /dev: the whole program is a skip.
class MockEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (UsbReaderTestbed::InMockEnvironment()) return;
        std::fputs("SKIPPED: not under umockdev's preload (run it through umockdev-wrapper)\n", stderr);
        std::_Exit(77);
    }
};
[[maybe_unused]] ::testing::Environment* const kMockEnvironment =
    ::testing::AddGlobalTestEnvironment(new MockEnvironment);

class UsbReaderRoad : public ::testing::Test {
protected:
    void SetUp() override {
        reader_ = NewReader();
        std::vector<std::uint8_t> pattern(512);
        for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 13 + 1);
        reader_->Card()->Write(0, 1, pattern.data());
        reader_->Log().Clear();
    }
    void Bed(bool storageBound) { bed_ = std::make_unique<UsbReaderTestbed>(reader_, storageBound); }

    // One read of sector 0 as the vendor command, over an open channel.
    static Status ReadSectorZero(BulkOnlyChannel& channel, platform::CommandBlockResult& result) {
        CVr22kCbw record = vr22k::Sectors(true, 0, 1);
        const CVr22kCbw::Wrapper& wrapper = record.Encode();
        std::uint8_t cbw[31] = {};
        std::copy(wrapper.begin(), wrapper.end(), cbw);
        std::vector<std::uint8_t> data(512);
        return BulkOnlyCommand(channel, cbw, data.data(), 512, true, result);
    }

    std::shared_ptr<sim::SimReader> reader_;
    std::unique_ptr<UsbReaderTestbed> bed_;
};

TEST_F(UsbReaderRoad, FoundByBusAddressAndByIdentity) {
    Bed(false);
    struct Case {
        const char* path;
        Status status;
    };
    for (const Case& c :
         {Case{"usb:1:5", Status::Ok}, Case{"usb:001:005", Status::Ok}, Case{"usb:1e3d:2022", Status::Ok},
          Case{"usb:1E3D:2022:CARVISK0001", Status::Ok}, Case{"usb:1e3d:2022:CARVISK0002", Status::NotFound},
          Case{"usb:1:6", Status::NotFound}, Case{"usb:1e3d:2023", Status::NotFound}}) {
        std::unique_ptr<BulkOnlyChannel> channel;
        EXPECT_EQ(OpenUsbReaderChannel(c.path, channel), c.status) << c.path;
        EXPECT_EQ(channel != nullptr, c.status == Status::Ok) << c.path;
    }
}

// The whole acquisition of the library through the native backend: usb-storage gives the interface
// up for the reading and gets it back when the session closes the reader.
TEST_F(UsbReaderRoad, WholeAcquisitionDetachesUsbStorageAndGivesItBack) {
    Bed(true);
    const std::vector<std::uint8_t> before = SectorZero(*reader_);
    TempFolder folder;
    WriteScrambledConfig(folder.Path() / "config",
                         L"[Authorization]\r\nVendor ID=3;\r\n[SMART Entry]\r\n3=KDSMART3;\r\n"
                         L"[Flash Type Name]\r\n45 de 94 93 76 51=BiCS3 TLC;\r\n");
    auto backend = platform::MakeNativeBackend();
    Session session(*backend);
    HostApi api(session);
    ASSERT_EQ(api.SetConfigPath(NarrowPath(folder.Path() / "config")), 0);
    api.SetSmartVersion(2);
    api.SetFuncSel(7);
    api.SetReaderType(1);
    api.SetDeviceName("usb:1e3d:2022:CARVISK0001");
    ASSERT_EQ(api.GetSmartInfo(), 0) << api.GetErrorMessage();
    EXPECT_GT(api.GetTotalEraseCount(), 0u);
    EXPECT_FALSE(bed_->StorageBound());
    api.CloseDeviceHandle();
    EXPECT_TRUE(bed_->StorageBound());
    const std::vector<std::string> events = bed_->Events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), "detach");
    EXPECT_EQ(events[1], "claim");
    EXPECT_EQ(events[events.size() - 2], "release");
    EXPECT_EQ(events.back(), "attach");
    EXPECT_EQ(SectorZero(*reader_), before);
    EXPECT_EQ(reader_->Card()->Mode(), 0);
}

// Each fault on the wire, met by one read of sector 0, and what the exchange did about it; the next
// command then goes through, so the recovery left the reader usable.
TEST_F(UsbReaderRoad, TransportFaults) {
    const std::string recovery = "reset clear-in clear-out ";
    struct Case {
        const char* name;
        WireFault fault;
        Status status;
        bool passed;
        std::string events;  // after the wrapper
    };
    const Case cases[] = {
        {"stalled wrapper", WireFault::StallWrapper, Status::IoError, false, recovery},
        {"stalled data phase", WireFault::StallData, Status::Ok, false, "clear-in "},
        {"stalled status once", WireFault::StallStatus, Status::Ok, true, "clear-in "},
        {"stalled status twice", WireFault::StallStatusTwice, Status::IoError, false, "clear-in " + recovery},
        {"phase error", WireFault::PhaseError, Status::Ok, false, recovery},
        {"bad status signature", WireFault::BadSignature, Status::IoError, false, recovery},
        {"wrong tag", WireFault::WrongTag, Status::IoError, false, recovery},
        {"zero-length packet before the status", WireFault::ZeroLengthStatus, Status::Ok, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bed(false);
        std::unique_ptr<BulkOnlyChannel> channel;
        ASSERT_EQ(OpenUsbReaderChannel("usb:1:5", channel), Status::Ok);
        bed_->Plan(1, c.fault);
        platform::CommandBlockResult result;
        EXPECT_EQ(ReadSectorZero(*channel, result), c.status);
        EXPECT_EQ(result.Passed(512), c.passed);
        std::string events;
        for (const std::string& e : bed_->Events()) {
            if (e != "claim" && e != "cbw") events += e + " ";
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(ReadSectorZero(*channel, result), Status::Ok);
        EXPECT_TRUE(result.Passed(512));
        channel.reset();
        bed_.reset();
    }
}

TEST_F(UsbReaderRoad, ShortDataPhaseIsNotAPass) {
    auto world = sim::LoadWorldText(R"({"readers": [{"devicePath": "usb", "faults": {"shortTransferCommands": [1]},
        "card": {"capacity": 8388608}}]})",
                                    "");
    reader_ = world->readers[0];
    Bed(false);
    std::unique_ptr<BulkOnlyChannel> channel;
    ASSERT_EQ(OpenUsbReaderChannel("usb:1:5", channel), Status::Ok);
    platform::CommandBlockResult result;
    EXPECT_EQ(ReadSectorZero(*channel, result), Status::Ok);
    EXPECT_EQ(result.transferred, 256u);
    EXPECT_EQ(result.residue, 256u);
    EXPECT_FALSE(result.Passed(512));
}

TEST_F(UsbReaderRoad, UnpluggedInMidCommand) {
    Bed(false);
    std::unique_ptr<BulkOnlyChannel> channel;
    ASSERT_EQ(OpenUsbReaderChannel("usb:1:5", channel), Status::Ok);
    bed_->Plan(1, WireFault::Unplugged);
    platform::CommandBlockResult result;
    EXPECT_EQ(ReadSectorZero(*channel, result), Status::NotFound);
    EXPECT_FALSE(result.Passed(512));
    EXPECT_EQ(ReadSectorZero(*channel, result), Status::NotFound);
}

// A mounted volume of the reader: neither road takes the disk from under its file system. The
// driver road refuses before detaching usb-storage; the native road refuses the disk, a partition
// and the disk's SCSI generic node alike.
TEST_F(UsbReaderRoad, MountedVolumeIsRefusedOnBothRoads) {
    Bed(true);
    bed_->SetMountInfo({kMountedPartition});
    std::unique_ptr<BulkOnlyChannel> channel;
    EXPECT_EQ(OpenUsbReaderChannel("usb:1:5", channel), Status::InUse);
    EXPECT_TRUE(bed_->StorageBound());
    EXPECT_TRUE(bed_->Events().empty());

    auto backend = platform::MakeNativeBackend();
    std::unique_ptr<platform::PassThroughDevice> device;
    for (const wchar_t* node : {L"/dev/sdb", L"/dev/sdb1"}) {
        EXPECT_EQ(backend->Readers().OpenPassThrough(node, device), Status::InUse) << platform::Utf16ToSystemText(node);
        EXPECT_EQ(device, nullptr);
    }
    bed_->SetMountInfo({});
    EXPECT_EQ(backend->Readers().OpenPassThrough(L"/dev/sdb", device), Status::Ok);
    EXPECT_NE(device, nullptr);
}

}  // namespace
}  // namespace carvisk::test
