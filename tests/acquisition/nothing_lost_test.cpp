// Nothing lost: whichever device command of an acquisition fails, the card's sector 0 is byte for
// byte what it was and the card is back in normal mode, and the next acquisition in the same session
// succeeds. Proven by failing every command of a clean run in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/error.h"
#include "support/acquisition_fixture.h"

namespace carvisk::test {
namespace {

class NothingLost : public AcquisitionFixture {
protected:
    std::string World(bool foreign, const std::string& faults) {
        const std::string card = foreign ? R"("foreign": true)" : R"("busyAnswers": 1, "header": {"headerVersion": 1},
                                              "geometry": {"totalVBCountOfFlash": 300, "globalReadCount": true},
                                              "tables": {"runtimeBad": 3, "uncorrectable": 2})";
        return WorldJson({DriveJson("E:", faults, card)});
    }

    std::size_t CleanRunCommands(bool foreign, int version) {
        Install(World(foreign, ""));
        auto session = NewSession(version, 7);
        EXPECT_EQ(session->GetSmartInfo(), foreign ? 1 : 0) << session->GetErrorMessage();
        const auto log = Log();
        return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), IsCardCommand));
    }
};

TEST_F(NothingLost, EveryFailedCommandLeavesTheCardAsItWas) {
    struct Case {
        const char* name;
        bool foreign;
        int version;
    };
    for (const Case c :
         {Case{"sector exchange", false, 2}, Case{"file exchange", false, 3},
          Case{"foreign card, sector exchange", true, 2}, Case{"foreign card, file exchange", true, 3}}) {
        const std::size_t commands = CleanRunCommands(c.foreign, c.version);
        // At least the sector 0 save and the command sectors into and out of the special mode.
        ASSERT_GE(commands, 4u) << c.name;
        for (std::size_t k = 1; k <= commands; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", command " + std::to_string(k) + " of " + std::to_string(commands) +
                         " fails");
            Install(World(c.foreign, R"("faults": {"failCommands": [)" + std::to_string(k) + "]}"));
            auto session = NewSession(c.version, 7);
            const std::uint8_t first = session->GetSmartInfo();
            if (c.foreign) {
                EXPECT_EQ(first, 1);
            }
            ExpectCardUntouched();
            EXPECT_FALSE(ExchangeFileExists());

            const std::uint8_t second = session->GetSmartInfo();
            if (c.foreign) {
                // A card without the firmware never answers: its sector 0 holds the command sector.
                EXPECT_EQ(second, 1);
                EXPECT_EQ(Code(*session), static_cast<std::uint32_t>(error_code::kIncorrectContents))
                    << session->GetErrorMessage();
            } else {
                EXPECT_EQ(second, 0) << session->GetErrorMessage();
                EXPECT_EQ(session->GetECCUncorrectableCount(), 2);
            }
            ExpectCardUntouched();
            EXPECT_FALSE(ExchangeFileExists());
        }
    }
}

// A write-back that keeps failing: it is tried three times, and its own error is the one the host
// sees; when a retry gets through, the reading's first error stays and sector 0 is back.
TEST_F(NothingLost, TheWriteBackIsRetriedAndItsLastErrorWins) {
    // The last command reads the write-back back; the one before it is the write-back.
    const std::size_t commands = CleanRunCommands(true, 2) - 1;
    struct Case {
        int failures;
        std::uint32_t code;
    };
    for (const Case c : {Case{3, static_cast<std::uint32_t>(error_code::kUsbTransaction)},
                         Case{2, static_cast<std::uint32_t>(error_code::kIncorrectContents)}}) {
        SCOPED_TRACE(std::to_string(c.failures) + " failed write-backs");
        std::string failing;
        for (int i = 0; i < c.failures; ++i) {
            if (i != 0) failing += ',';
            failing += std::to_string(commands + i);
        }
        Install(World(true, R"("faults": {"failCommands": [)" + failing + "]}"));
        auto session = NewSession(2, 7);
        EXPECT_EQ(session->GetSmartInfo(), 1);
        EXPECT_EQ(Code(*session), c.code) << session->GetErrorMessage();
        if (c.failures < 3) {
            ExpectCardUntouched();
        } else {
            EXPECT_STREQ(session->GetErrorMessage(), "USB Transaction Error (1)");
        }
    }
}

// The same through the vendor reader on both roads: every reader command of a clean run fails in
// turn (a failed command with its detail record, or a driver request that is not delivered).
TEST_F(NothingLost, EveryFailedReaderCommandLeavesTheCardAsItWas) {
    const auto world = [](const std::string& faults) {
        return std::string(R"({"readers": [{"devicePath": "VR", )") + faults +
               R"("card": {"busyAnswers": 1, "header": {"headerVersion": 1},
                           "geometry": {"totalVBCountOfFlash": 300}, "tables": {"uncorrectable": 2}}}]})";
    };
    const auto reading = [this](int readerType) {
        auto session = NewSession(2, 7, "");
        session->SetDeviceName("VR");
        session->SetReaderType(readerType);
        return session;
    };
    const auto card = [this] { return world_->readers[0]->Card(); };
    for (const int readerType : {1, 2}) {
        Install(world(""));
        card()->Write(0, 1, SectorZeroPattern().data());
        ASSERT_EQ(reading(readerType)->GetSmartInfo(), 0);
        const std::size_t commands = world_->readers[0]->Log().Entries().size();
        ASSERT_GE(commands, 4u);
        for (const char* fault : {"failCommands", "driverFailCommands"}) {
            for (std::size_t k = 1; k <= commands; ++k) {
                SCOPED_TRACE("reader type " + std::to_string(readerType) + ", " + fault + " " + std::to_string(k));
                Install(world(std::string(R"("faults": {")") + fault + R"(": [)" + std::to_string(k) + "]}, "));
                card()->Write(0, 1, SectorZeroPattern().data());
                auto session = reading(readerType);
                session->GetSmartInfo();
                std::array<std::uint8_t, 512> sector{};
                EXPECT_TRUE(card()->Read(0, 1, sector.data()));
                EXPECT_EQ(sector, SectorZeroPattern());
                EXPECT_EQ(card()->Mode(), 0);
                EXPECT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
                EXPECT_EQ(session->GetECCUncorrectableCount(), 2);
            }
        }
    }
}

// A transfer that moves only part of its data is a failure on both reader roads: a half-read sector 0
// must never become the copy that is written back when a card without the firmware fails to answer.
TEST_F(NothingLost, AShortTransferOfAnyReaderCommandLeavesTheCardAsItWas) {
    const auto world = [](bool foreign, const std::string& faults) {
        const std::string card = foreign ? R"("foreign": true)" : R"("busyAnswers": 1, "header": {"headerVersion": 1},
                                              "geometry": {"totalVBCountOfFlash": 300}, "tables": {"uncorrectable": 2})";
        return std::string(R"({"readers": [{"devicePath": "VR", )") + faults + R"("card": {)" + card + "}}]}";
    };
    const auto reading = [this](int readerType) {
        auto session = NewSession(2, 7, "");
        session->SetDeviceName("VR");
        session->SetReaderType(readerType);
        return session;
    };
    const auto card = [this] { return world_->readers[0]->Card(); };
    for (const bool foreign : {false, true}) {
        for (const int readerType : {1, 2}) {
            Install(world(foreign, ""));
            card()->Write(0, 1, SectorZeroPattern().data());
            reading(readerType)->GetSmartInfo();
            const std::size_t commands = world_->readers[0]->Log().Entries().size();
            ASSERT_GE(commands, 3u);
            for (std::size_t k = 1; k <= commands; ++k) {
                SCOPED_TRACE(std::string(foreign ? "foreign card" : "card") + ", reader type " +
                             std::to_string(readerType) + ", command " + std::to_string(k) + " moves half its data");
                Install(world(foreign, R"("faults": {"shortTransferCommands": [)" + std::to_string(k) + "]}, "));
                card()->Write(0, 1, SectorZeroPattern().data());
                reading(readerType)->GetSmartInfo();
                std::array<std::uint8_t, 512> sector{};
                EXPECT_TRUE(card()->Read(0, 1, sector.data()));
                EXPECT_EQ(sector, SectorZeroPattern());
                EXPECT_EQ(card()->Mode(), 0);
            }
        }
    }
}

}  // namespace
}  // namespace carvisk::test
