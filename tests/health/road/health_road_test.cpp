// The road to a card in a built-in slot, on the simulated cards of tests/health/data/slots_world.json:
// exactly the planned commands reach each card, a two-step card that needs a pause gets the longer
// one, and a refusal of the system or a device that is no card stops the reading with its reason.
#include "library/health/road/health_road.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/sim_backend.h"
#include "sim/world.h"

namespace carvisk::health {
namespace {

class SlotCards : public ::testing::Test {
protected:
    std::shared_ptr<sim::World> world_ = sim::LoadWorldFile(CARVISK_SLOTS_WORLD);
    std::unique_ptr<platform::Backend> backend_ = platform::MakeSimBackendForWorld(world_);

    std::vector<std::string> Read(const std::wstring& device, HealthRoadResult& result) {
        result = ReadHealthRecord(backend_->SdCards(), device);
        return world_->FindSdCard(device)->CommandLog();
    }
};

TEST_F(SlotCards, EachCardGetsOnlyWhatItsCidPlans) {
    struct Case {
        const wchar_t* device;
        std::vector<std::string> log;
        std::size_t blocks;
        bool extCsd, write;
    };
    const Case cases[] = {
        // Transcend's CID ID names its family: its one read.
        {L"/dev/mmcblk5", {"read 0x110005F9"}, 1, false, false},
        // Kingston, a two-step family named by its CID: the write, then the read, in one batch.
        {L"/dev/mmcblk8", {"write 0x00000010 pause 1000", "read 0x00000021"}, 1, false, true},
        // A card that needs a longer pause between the steps gets the batch once more with it.
        {L"/dev/mmcblk14",
         {"write 0x00000010 pause 1000", "read 0x00000021", "write 0x00000010 pause 100000", "read 0x00000021"},
         1,
         false,
         true},
        // An eMMC: its EXT_CSD alone.
        {L"/dev/mmcblk9", {"ext_csd"}, 0, true, false},
        // No answer at all: the one planned read, nothing after it.
        {L"/dev/mmcblk12", {"read 0x110005F9"}, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device, c.device + std::wcslen(c.device)));
        HealthRoadResult result;
        EXPECT_EQ(Read(c.device, result), c.log);
        EXPECT_EQ(result.status, platform::Status::Ok) << result.problem;
        EXPECT_EQ(result.record.genCmd.size(), c.blocks);
        EXPECT_EQ(result.record.extCsd.has_value(), c.extCsd);
        EXPECT_EQ(result.record.write.has_value(), c.write);
        EXPECT_TRUE(result.record.cid.has_value());
    }
}

// A card whose CID names no family (Longsys keeps no ID of its own): one read of each signed family's
// argument, never a write, never the same argument twice.
TEST_F(SlotCards, AnUnnamedCardGetsOneReadPerSignedArgumentAndNoWrite) {
    HealthRoadResult result;
    const std::vector<std::string> log = Read(L"/dev/mmcblk2", result);
    ASSERT_FALSE(log.empty());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].rfind("read 0x", 0), 0u) << log[i];
        for (std::size_t k = 0; k < i; ++k) EXPECT_NE(log[i], log[k]);
    }
    EXPECT_FALSE(result.record.write.has_value());
}

class RefusingCards final : public platform::SdCardService {
public:
    explicit RefusingCards(platform::Status openStatus) : open_(openStatus) {}
    platform::Status Describe(const std::wstring&, platform::SdCardFacts& out) override {
        out.cidHex = "1d41445344313647100000000a012345";
        return platform::Status::Ok;
    }
    platform::Status Open(const std::wstring&, std::unique_ptr<platform::SdCardChannel>& out) override {
        if (open_ != platform::Status::Ok) return open_;
        class Refused final : public platform::SdCardChannel {
        public:
            platform::Status Send(std::span<const platform::SdCommand>) override {
                return platform::Status::AccessDenied;
            }
        };
        out = std::make_unique<Refused>();
        return platform::Status::Ok;
    }

private:
    platform::Status open_;
};

TEST(HealthRoad, RefusalsStopTheReadingWithTheirReason) {
    RefusingCards refusing(platform::Status::Ok);
    HealthRoadResult result = ReadHealthRecord(refusing, L"/dev/mmcblk0");
    EXPECT_EQ(result.status, platform::Status::AccessDenied);
    EXPECT_NE(result.problem.find("CAP_SYS_RAWIO"), std::string::npos) << result.problem;
    EXPECT_EQ(result.commandsSent, 1u);

    RefusingCards closed(platform::Status::InUse);
    result = ReadHealthRecord(closed, L"/dev/mmcblk0");
    EXPECT_EQ(result.status, platform::Status::InUse);
    EXPECT_EQ(result.commandsSent, 0u);

    platform::NoSdCardService none;
    result = ReadHealthRecord(none, L"/dev/mmcblk0");
    EXPECT_EQ(result.status, platform::Status::NotFound);
    EXPECT_EQ(result.problem, "not a card in a built-in SD/MMC slot");
}

// A card pulled and another pushed in between the look and the open: the second look names another CID.
class SwappedCard final : public platform::SdCardService {
public:
    platform::Status Describe(const std::wstring&, platform::SdCardFacts& out) override {
        // First a two-step family's card, then another card at the same name.
        out.cidHex = looks_++ == 0 ? "4134474144434152441096f7e2013c01" : "1d41445344313647100000000a012345";
        return platform::Status::Ok;
    }
    platform::Status Open(const std::wstring&, std::unique_ptr<platform::SdCardChannel>& out) override {
        class Counting final : public platform::SdCardChannel {
        public:
            explicit Counting(int& sent) : sent_(sent) {}
            platform::Status Send(std::span<const platform::SdCommand> batch) override {
                sent_ += static_cast<int>(batch.size());
                return platform::Status::Ok;
            }

        private:
            int& sent_;
        };
        out = std::make_unique<Counting>(sent);
        return platform::Status::Ok;
    }
    int sent = 0;

private:
    int looks_ = 0;
};

TEST(HealthRoad, ACardSwappedBeforeTheOpenGetsNoCommand) {
    SwappedCard swapped;
    const HealthRoadResult result = ReadHealthRecord(swapped, L"/dev/mmcblk0");
    EXPECT_EQ(result.status, platform::Status::NotReady);
    EXPECT_NE(result.problem.find("changed"), std::string::npos) << result.problem;
    EXPECT_EQ(swapped.sent, 0);
    EXPECT_EQ(result.commandsSent, 0u);
}

}  // namespace
}  // namespace carvisk::health
