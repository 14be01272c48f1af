// The real Linux road to a card in a built-in slot: sysfs found through the testbed, the real open,
// stat and ioctl entries, and MMC_IOC_CMD / MMC_IOC_MULTI_CMD answered by each simulated card of
// tests/health/data/slots_world.json. The library reads every family's record through it, and
// `carvisk read /dev/mmcblk0` prints the decoded record, a fault never as a success.
#include <gtest/gtest.h>
#include <linux/mmc/ioctl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "library/health/health_decoder.h"
#include "library/health/record_file.h"
#include "library/health/road/health_road.h"
#include "mmc_testbed.h"
#include "platform/platform.h"
#include "sim/world.h"

namespace carvisk::test {
namespace {

std::string Output(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    status = ::pclose(pipe);
    return out;
}

std::string Text(const std::wstring& wide) { return platform::Utf16ToSystemText(wide); }

TEST(MmcRoad, EveryCardOfTheWorldThroughTheRealIoctls) {
    const std::shared_ptr<sim::World> world = sim::LoadWorldFile(CARVISK_SLOTS_WORLD);
    ASSERT_GE(world->sdCards.size(), 10u);
    for (const std::shared_ptr<sim::SimSdCard>& card : world->sdCards) {
        SCOPED_TRACE(Text(card->Settings().device));
        const bool faulty = card->Settings().faults.allOnes || card->Settings().faults.wrongSignature ||
                            card->Settings().faults.noAnswer || card->Settings().faults.busy;
        MmcTestbed bed(card);
        const std::unique_ptr<platform::Backend> native = platform::MakeNativeBackend();
        const health::HealthRoadResult road = health::ReadHealthRecord(native->SdCards(), L"/dev/mmcblk0");
        if (card->Settings().faults.refused) {
            // EPERM from the ioctl, as without CAP_SYS_RAWIO: said so, and the program says it too.
            EXPECT_EQ(road.status, platform::Status::AccessDenied);
            EXPECT_NE(road.problem.find("CAP_SYS_RAWIO"), std::string::npos);
            int status = 0;
            const std::string text = Output(CARVISK_PROGRAM " read /dev/mmcblk0 2>&1", status);
            EXPECT_NE(text.find("CAP_SYS_RAWIO"), std::string::npos) << text;
            EXPECT_EQ(WEXITSTATUS(status), card->Settings().isMmc ? 0 : 2) << text;
            continue;
        }
        ASSERT_EQ(road.status, platform::Status::Ok) << road.problem;
        const health::HealthResult result = health::DecodeHealthRecord(road.record);
        EXPECT_EQ(result.status == health::HealthStatus::Understood, !faulty) << result.reason;
        // One ioctl a batch: a lone command as MMC_IOC_CMD, the two steps as one MMC_IOC_MULTI_CMD.
        for (const unsigned long request : bed.Requests()) {
            EXPECT_TRUE(request == (road.record.write ? MMC_IOC_MULTI_CMD : MMC_IOC_CMD)) << request;
        }
        EXPECT_FALSE(bed.Requests().empty());

        // The program prints the decoded record; --save-raw keeps what --replay decodes the same.
        int status = 0;
        const std::string saved = ::testing::TempDir() + "mmc_road_record.json";
        const std::string text =
            Output(std::string(CARVISK_PROGRAM " read /dev/mmcblk0 --save-raw ") + saved + " 2>&1", status);
        EXPECT_EQ(text.rfind("Health record of /dev/mmcblk0\n", 0), 0u) << text;
        EXPECT_EQ(text.find("Verdict:") != std::string::npos, !faulty) << text;
        EXPECT_EQ((WEXITSTATUS(status) & 4) != 0, faulty) << text;
        if (!faulty) {
            ASSERT_TRUE(result.reading.has_value());
            EXPECT_NE(text.find("Family:                   " + result.reading->family + "\n"), std::string::npos)
                << text;
            int replayStatus = 0;
            const std::string replayed = Output(std::string(CARVISK_PROGRAM " read --replay ") + saved, replayStatus);
            EXPECT_EQ(text.substr(text.find('\n')), replayed.substr(replayed.find('\n')));
            EXPECT_EQ(replayStatus, status);
        }
        std::remove(saved.c_str());
    }
}

// Only the card's whole device is a card: its partition, and a node named like a card that is another
// device (a USB disk's numbers behind /dev/mmcblk1), are refused before any command is sent.
TEST(MmcRoad, APartitionAndAnotherDevicesNodeGetNoCommand) {
    const std::shared_ptr<sim::World> world = sim::LoadWorldFile(CARVISK_SLOTS_WORLD);
    MmcTestbed bed(world->sdCards.front());
    bed.Add(
        "P: /devices/platform/fe320000.mmc/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1\nN: mmcblk0p1\n"
        "E: SUBSYSTEM=block\nE: DEVTYPE=partition\nE: DEVNAME=/dev/mmcblk0p1\nA: dev=179:1\\n\nA: partition=1\\n\n\n"
        "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb\nN: mmcblk1\n"
        "E: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: DEVNAME=/dev/mmcblk1\nA: dev=8:16\\n\nA: removable=1\\n\n");
    const std::unique_ptr<platform::Backend> native = platform::MakeNativeBackend();
    for (const wchar_t* device : {L"/dev/mmcblk0p1", L"/dev/mmcblk1"}) {
        SCOPED_TRACE(Text(device));
        struct stat node {};
        ASSERT_EQ(::stat(Text(device).c_str(), &node), 0) << "the testbed has no such node";
        const health::HealthRoadResult road = health::ReadHealthRecord(native->SdCards(), device);
        EXPECT_EQ(road.status, platform::Status::NotFound) << road.problem;
        EXPECT_EQ(road.commandsSent, 0u);
    }
    EXPECT_TRUE(bed.Requests().empty());
    // The card itself is still one: the refusals above are about the nodes, not the testbed.
    EXPECT_EQ(health::ReadHealthRecord(native->SdCards(), L"/dev/mmcblk0").status, platform::Status::Ok);
    EXPECT_FALSE(bed.Requests().empty());
}

}  // namespace
}  // namespace carvisk::test
