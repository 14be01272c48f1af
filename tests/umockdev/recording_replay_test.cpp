// A user's recording of a reader becomes a test: what `umockdev-record --ioctl` keeps of a reading
// (every reaped URB, in its ioctl record format) is replayed by umockdev's own ioctl tree under the
// real libusb, with no emulator behind it, and the library must come to the same result as it did
// live. The recordings here are taken from the simulated reader's testbed, healthy and faulty.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "library/host_api.h"
#include "library/session.h"
#include "platform/platform.h"
#include "sim/world.h"
#include "system_disk_record.h"
#include "tests/library/support/config_files.h"
#include "usb_reader_testbed.h"

namespace carvisk::test {
namespace {

// What a reading came to, as far as a replay must reproduce it.
struct Result {
    int status = 0;
    std::string error;
    std::uint32_t totalErase = 0, minErase = 0, maxErase = 0, laterBad = 0, powerCycles = 0;
    bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Result& r) {
    return out << "status " << r.status << " '" << r.error << "' erases " << r.totalErase << " " << r.minErase << ".."
               << r.maxErase << " later bad " << r.laterBad << " power cycles " << r.powerCycles;
}

// One whole acquisition through the driver road, by bus and address: a recording of a reader named
// by its serial would also hold the string descriptor's control transfers, whose IN data umockdev's
// tree does not replay.
Result ReadThroughDriverRoad(const std::filesystem::path& config) {
    auto backend = platform::MakeNativeBackend();
    Session session(*backend);
    HostApi api(session);
    Result r;
    if (api.SetConfigPath(NarrowPath(config)) != 0) return {-1, "config", 0, 0, 0, 0, 0};
    api.SetSmartVersion(2);
    api.SetFuncSel(7);
    api.SetReaderType(1);
    api.SetDeviceName("usb:1:5");
    r.status = api.GetSmartInfo();
    r.error = r.status != 0 ? api.GetErrorMessage() : "";
    if (r.status == 0) {
        r.totalErase = api.GetTotalEraseCount();
        r.minErase = api.GetMinEraseCount();
        r.maxErase = api.GetMaxEraseCount();
        r.laterBad = api.GetLaterBadBlockCount();
        r.powerCycles = api.GetPowerCycleCount();
    }
    api.CloseDeviceHandle();
    return r;
}

// A testbed with the reader's sysfs description and, for its node, the recording in place of a device.
class ReplayTestbed {
public:
    explicit ReplayTestbed(const std::filesystem::path& recording) {
        testbed_ = umockdev_testbed_new();
        gchar* root = umockdev_testbed_get_root_dir(testbed_);
        const std::string rootDir = root;
        g_free(root);
        umockdev_testbed_add_from_string(testbed_, ReaderDeviceRecord(false).c_str(), nullptr);
        WriteMountInfo(rootDir, {});
        GError* error = nullptr;
        loaded_ = umockdev_testbed_load_ioctl(testbed_, "/dev/bus/usb/001/005", recording.c_str(), &error) != FALSE;
        if (error != nullptr) {
            why_ = error->message;
            g_error_free(error);
        }
    }
    ~ReplayTestbed() { g_object_unref(testbed_); }
    ReplayTestbed(const ReplayTestbed&) = delete;
    ReplayTestbed& operator=(const ReplayTestbed&) = delete;
    bool Loaded() const { return loaded_; }
    const std::string& Why() const { return why_; }

private:
    UMockdevTestbed* testbed_ = nullptr;
    bool loaded_ = false;
    std::string why_;
};

TEST(RecordingReplay, AReadingReplayedFromItsRecordingComesToTheSameResult) {
    TempFolder folder;
    WriteScrambledConfig(folder.Path() / "config",
                         L"[Authorization]\r\nVendor ID=3;\r\n[SMART Entry]\r\n3=KDSMART3;\r\n"
                         L"[Flash Type Name]\r\n45 de 94 93 76 51=BiCS3 TLC;\r\n");
    struct Case {
        const char* name;
        std::uint32_t wrapper;  // 0: none
        WireFault fault;
    };
    for (const Case& c : {Case{"healthy reader", 0, WireFault::StallStatus},
                          Case{"a status read that stalls once", 3, WireFault::StallStatus},
                          Case{"a phase error", 2, WireFault::PhaseError}}) {
        SCOPED_TRACE(c.name);
        auto world = sim::LoadWorldText(R"({"readers": [{"devicePath": "usb", "card": {"capacity": 8388608,
            "entryKey": "KDSMART3", "header": {"headerVersion": 1, "powerCycleCount": 77},
            "geometry": {"totalVBCountOfFlash": 300}}}]})",
                                        "");
        const std::filesystem::path recording = folder.Path() / "reader.ioctl";
        Result live;
        {
            UsbReaderTestbed bed(world->readers[0], false);
            if (c.wrapper != 0) bed.Plan(c.wrapper, c.fault);
            live = ReadThroughDriverRoad(folder.Path() / "config");
            std::ofstream(recording) << bed.Recording();
        }
        if (c.wrapper == 0) {
            ASSERT_EQ(live.status, 0) << live;
            ASSERT_GT(live.totalErase, 0u);
            ASSERT_EQ(live.powerCycles, 77u);
        }
        const ReplayTestbed replay(recording);
        ASSERT_TRUE(replay.Loaded()) << replay.Why();
        EXPECT_EQ(ReadThroughDriverRoad(folder.Path() / "config"), live);
    }
}

// The replay answers only what was recorded: a reading that sends other commands than the recorded
// one (another sector, another command) gets no answer and fails; it never passes on stale data.
TEST(RecordingReplay, ARecordingOfAnotherReadingDoesNotAnswer) {
    TempFolder folder;
    const std::filesystem::path recording = folder.Path() / "reader.ioctl";
    std::ofstream(recording) << "@DEV /dev/bus/usb/001/005 (usbdevfs)\nUSBDEVFS_GET_CAPABILITIES 0 0f000000\n";
    WriteScrambledConfig(folder.Path() / "config",
                         L"[Authorization]\r\nVendor ID=3;\r\n[SMART Entry]\r\n3=KDSMART3;\r\n");
    const ReplayTestbed replay(recording);
    ASSERT_TRUE(replay.Loaded()) << replay.Why();
    EXPECT_NE(ReadThroughDriverRoad(folder.Path() / "config").status, 0);
}

}  // namespace
}  // namespace carvisk::test
