// What the card's firmware sees of an acquisition, and what the answers it can give mean: the order
// of the command sectors, header reads, detail reads and file work of both exchanges; busy answers;
// the header fields that size the detail tables; and the faults of the simulated drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/error.h"
#include "sim/wear_tables.h"
#include "support/acquisition_fixture.h"

namespace carvisk::test {
namespace {

struct Step {
    std::string what;
    std::uint64_t lba;
    std::uint32_t length;
    int mode;  // the card's mode when the command arrived
    bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Step& s) {
    return out << s.what << " lba " << s.lba << " length " << s.length << " mode " << s.mode;
}

constexpr std::uint32_t kWindowBytes = 2 * 128 * 512;  // a small volume: c = 128

// The log from the sector 0 save on. File work is summed up the way the firmware sees it: one write
// per run of neighbouring sectors, and the reads of whole answer windows (the file system's own
// reads of a partly written cluster are left out); their addresses depend on where the file lies.
std::vector<Step> Conversation(const std::vector<sim::CommandLogEntry>& log) {
    std::vector<Step> steps;
    bool started = false;
    std::uint64_t writeRunEnd = 0;
    for (const auto& e : log) {
        started = started || (e.what == "READ(10)" && e.lba == 0);
        if (!started) continue;
        if (e.what == "FS READ" && e.length != kWindowBytes) continue;
        if (e.what.rfind("FS ", 0) == 0) {
            const bool continues =
                e.what == "FS WRITE" && !steps.empty() && steps.back().what == "FS WRITE" && e.lba == writeRunEnd;
            writeRunEnd = e.lba + e.length / 512;
            if (continues) {
                steps.back().length += e.length;
            } else {
                steps.push_back({e.what, 0, e.length, e.mode});
            }
            continue;
        }
        steps.push_back({e.what, e.lba, e.length, e.mode});
    }
    return steps;
}

// The expected conversation, written from the order the exchanges must keep.
class Script {
public:
    Script& Save() { return Add("READ(10)", 0, 512, 0); }
    Script& VolumeCheck(int mode = 0) { return Add("UNLOCK", 0, 0, mode).Add("LOCK", 0, 0, mode); }
    Script& Enter(int fromMode) { return Add("WRITE(10)", 0, 512, fromMode); }
    // Leave: an enter sector, then the exit sector, both arriving in the special mode.
    Script& Leave(int mode) { return Add("WRITE(10)", 0, 512, mode).Add("WRITE(10)", 0, 512, mode); }
    Script& Header(int kind) { return Add("READ(10)", static_cast<std::uint64_t>(kind), 512, 2); }
    Script& Details(int kind, std::uint32_t sectors) {
        for (std::uint32_t i = 0; i < sectors; ++i) Add("READ(10)", (i + 1) * 256u + 0x80u + kind, 512, 2);
        return *this;
    }
    Script& Add(const char* what, std::uint64_t lba, std::uint32_t length, int mode) {
        steps.push_back({what, lba, length, mode});
        return *this;
    }
    std::vector<Step> steps;
};

// 300 blocks: every table fills 2 detail sectors.
constexpr const char* kSmallCard = R"("geometry": {"totalVBCountOfFlash": 300})";

class CardConversation : public AcquisitionFixture {};

TEST_F(CardConversation, ExchangesSendTheirCommandsInTheFirmwaresOrder) {
    // Sector exchange: enter once, then for every kind leave and enter again before its header and
    // its detail sectors, and leave at the end.
    Script sector;
    sector.Save().VolumeCheck().Enter(0);
    for (int kind = 1; kind <= 3; ++kind) sector.Leave(2).Enter(0).Header(kind).Details(kind, 2);
    sector.Leave(2);
    // File exchange: enter mode 3, release the volume, make the file, one request and one window
    // read per kind, take the volume back, leave, and release it once more to delete the file.
    Script file;
    file.Save().VolumeCheck().Enter(0).Add("UNLOCK", 0, 0, 3).Add("FS WRITE", 0, 2 * kWindowBytes, 3);
    for (int kind = 1; kind <= 3; ++kind) file.Add("FS WRITE", 0, 4096, 3).Add("FS READ", 0, kWindowBytes, 3);
    file.Add("LOCK", 0, 0, 3).Leave(3).VolumeCheck();

    for (const auto& [version, script] : {std::pair{2, sector}, std::pair{3, file}}) {
        SCOPED_TRACE("SMART version " + std::to_string(version));
        Install(WorldJson({DriveJson("E:", "", kSmallCard)}));
        auto session = NewSession(version, 7);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(Conversation(Log()), script.steps);
        ExpectCardUntouched();
    }
}

TEST_F(CardConversation, BusyValueOneIsWaitedOutEverywhereTwoOnlyInTheFileExchange) {
    // A known header value and table: every header counts 1200 power cycles, every block 50 erases.
    const std::string card = R"("busyAnswers": 1, "busyValue": )";
    const std::string rest = R"(, "header": {"powerCycleCount": 1200},
        "geometry": {"totalVBCountOfFlash": 300}, "tables": {"erase": {"distribution": "uniform", "mean": 50, "spread": 0}})";
    struct Case {
        int busyValue;
        int version;
        bool answerTaken;  // the real answer arrives (not the busy header)
        int headerReads;   // reads of the kind 1 header in the sector exchange
    };
    // In the sector exchange only PrepareBusy 1 means "read again": a busy header with 2 is taken as
    // the answer, with its empty fields and no detail sectors. The file exchange skips any non-zero.
    for (const Case c : {Case{1, 2, true, 2}, Case{2, 2, false, 1}, Case{1, 3, true, 0}, Case{2, 3, true, 0}}) {
        SCOPED_TRACE("PrepareBusy " + std::to_string(c.busyValue) + ", SMART version " + std::to_string(c.version));
        Install(WorldJson({DriveJson("E:", "", card + std::to_string(c.busyValue) + rest)}));
        auto session = NewSession(c.version, 1);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(session->GetPowerCycleCount(), c.answerTaken ? 1200u : 0u);
        EXPECT_EQ(session.Reading().eraseCounts,
                  c.answerTaken ? std::vector<std::uint32_t>(300, 50) : std::vector<std::uint32_t>{});
        const auto log = Log();
        EXPECT_EQ(
            std::count_if(log.begin(), log.end(), [](const auto& e) { return e.what == "READ(10)" && e.lba == 1; }),
            c.headerReads);
        ExpectCardUntouched();
    }
}

TEST_F(CardConversation, LegacyTransferCountIsReadFromTheOldField) {
    // SMART_TransferCnt4LS 0xFFFF: the count is in SMART_TransferCnt. Taking 0xFFFF sectors would read
    // far past the answer (sector exchange) or be refused as too long for the window (file exchange).
    for (const int version : {2, 3}) {
        SCOPED_TRACE("SMART version " + std::to_string(version));
        Install(WorldJson({DriveJson("E:", "", R"("header": {"legacyTransferCount": true},
            "geometry": {"totalVBCountOfFlash": 1000},
            "tables": {"erase": {"distribution": "uniform", "mean": 70, "spread": 0},
                       "read": {"distribution": "uniform", "mean": 2550, "spread": 0}})")}));
        auto session = NewSession(version, 3);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(session.Reading().eraseCounts, std::vector<std::uint32_t>(1000, 70));
        EXPECT_EQ(session.Reading().readCounts, std::vector<std::uint32_t>(1000, 2550));
        const auto log = Log();
        // 1000 entries fill 4 sectors per table.
        EXPECT_EQ(
            std::count_if(log.begin(), log.end(), [](const auto& e) { return e.what == "READ(10)" && e.lba > 3; }),
            version == 2 ? 8 : 0);
        ExpectCardUntouched();
    }
}

TEST_F(CardConversation, GlobalReadCountRemaindersWrapOverTheEntries) {
    // 2500 entries and 2 remainder sectors: remainder byte l mod 1024 serves entry l. Counts differ
    // from block to block, so a remainder taken from the wrong byte shows.
    for (const int version : {2, 3}) {
        SCOPED_TRACE("SMART version " + std::to_string(version));
        Install(WorldJson(
            {DriveJson("E:", "", R"("geometry": {"totalVBCountOfFlash": 2500, "globalReadCount": true, "grcSectors": 2},
            "tables": {"seed": 11, "read": {"distribution": "uniform", "mean": 100000, "spread": 90000}, "invalidEntries": 40})")}));
        const sim::CardProfile& profile = world_->FindDrive(L"E:")->Card()->Profile();
        const sim::WearTables truth = sim::GenerateWearTables(profile.geometry, profile.tables, 0);
        std::vector<std::uint32_t> expected(2500);
        for (std::size_t l = 0; l < expected.size(); ++l) {
            const std::uint32_t count = truth.readCounts[l];
            const std::uint32_t shared = truth.readCounts[l % 1024];  // whose remainder the byte carries
            if (count == sim::kUnknownReadCount) {
                expected[l] = 0xFFFFE;
            } else {
                expected[l] = count / 255 * 255 + (shared == sim::kUnknownReadCount ? 0 : shared % 255);
            }
        }
        ASSERT_NE(expected[1500], truth.readCounts[1500]) << "the wrap must change some values";
        auto session = NewSession(version, 2);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(session.Reading().readCounts, expected);
        ExpectCardUntouched();
    }
}

// The read-count answer announces more entries than the erase-count answer. Every histogram must
// keep what it points at: the erase histogram's kinds stay readable after the read counts were
// decoded (they once shared one kinds array, which the larger answer reallocated).
TEST_F(CardConversation, KindsWithDifferentEntryCountsKeepTheirHistograms) {
    for (const int version : {2, 3}) {
        SCOPED_TRACE("SMART version " + std::to_string(version));
        Install(WorldJson({DriveJson(
            "E:", "", R"("geometry": {"totalVBCountOfFlash": 300, "totalVBCountWithHashByKind": [300, 300, 900, 300]},
            "tables": {"erase": {"distribution": "uniform", "mean": 50, "spread": 0},
                       "read": {"distribution": "uniform", "mean": 2550, "spread": 0}})")}));
        auto session = NewSession(version, 3);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(session.Reading().eraseCounts.size(), 300u);
        EXPECT_EQ(session.Reading().readCounts.size(), 900u);
        const CarviskQuantitative* erase = session->GetQtEraseCnt();
        const CarviskQuantitative* read = session->GetQtReadCnt();
        ASSERT_NE(erase, nullptr);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(erase->entryCount, 300u);
        ASSERT_EQ(read->entryCount, 900u);
        EXPECT_EQ(std::count(erase->kinds, erase->kinds + erase->entryCount, 1), 300);
        EXPECT_EQ(std::count(read->kinds, read->kinds + read->entryCount, 1), 900);
        ExpectCardUntouched();
    }
}

TEST_F(CardConversation, FileExchangeOnAVolumeWithLargeSectors) {
    // 4096-byte volume sectors: unbuffered transfers (the request among them) cover whole sectors.
    Install(WorldJson({DriveJson("E:", R"("bytesPerSector": 4096)", R"("geometry": {"totalVBCountOfFlash": 300},
        "tables": {"erase": {"distribution": "uniform", "mean": 50, "spread": 0}})")}));
    auto session = NewSession(3, 1);
    ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
    EXPECT_EQ(session.Reading().eraseCounts, std::vector<std::uint32_t>(300, 50));
    const auto log = Log();
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const auto& e) { return IsCardCommand(e) && e.mode == 2; }))
        << "no fallback to the sector exchange";
    EXPECT_FALSE(ExchangeFileExists());
    ExpectCardUntouched();
}

TEST_F(CardConversation, DriveFaultsEndInTheTransferErrorWithNothingLost) {
    // Drive commands of a sector exchange: 1 READ CAPACITY, 2 sector 0 save, 3 enter, 4 and 5 leave,
    // 6 enter, 7 header of kind 1.
    struct Case {
        const char* name;
        std::string faults;
    };
    const Case cases[] = {
        {"enter sector answered with BUSY status", R"("scsiStatusCommands": [3], "scsiStatus": 8)"},
        {"header answered with TASK ABORTED status", R"("scsiStatusCommands": [7], "scsiStatus": 64)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(WorldJson({DriveJson("E:", R"("faults": {)" + c.faults + "}", kSmallCard)}));
        auto session = NewSession(2, 1);
        EXPECT_EQ(session->GetSmartInfo(), 1);
        EXPECT_EQ(Code(*session), static_cast<std::uint32_t>(error_code::kUsbTransaction))
            << session->GetErrorMessage();
        ExpectCardUntouched();
    }
}

TEST_F(CardConversation, HeadersWithoutSignatureAreIncorrectContentsInBothExchanges) {
    // The file exchange sees no answer in its window, falls back to the sector exchange, and that
    // finds no signature either.
    for (const int version : {2, 3}) {
        SCOPED_TRACE("SMART version " + std::to_string(version));
        Install(WorldJson({DriveJson("E:", "", R"("busyAnswers": 1, "faults": {"noSignature": true})")}));
        auto session = NewSession(version, 1);
        EXPECT_EQ(session->GetSmartInfo(), 1);
        EXPECT_EQ(Code(*session), static_cast<std::uint32_t>(error_code::kIncorrectContents))
            << session->GetErrorMessage();
        const auto log = Log();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& e) { return IsCardCommand(e) && e.mode == 2; }));
        EXPECT_FALSE(ExchangeFileExists());
        ExpectCardUntouched();
    }
}

// A READ(10) that moves half its bytes with good status is a failed transfer, not half a header.
TEST_F(CardConversation, ShortTransferFailsLikeABadStatus) {
    Install(WorldJson({DriveJson("E:", R"("faults": {"shortTransferCommands": [7]})", kSmallCard)}));
    auto session = NewSession(2, 1);
    EXPECT_EQ(session->GetSmartInfo(), 1);
    EXPECT_EQ(Code(*session), static_cast<std::uint32_t>(error_code::kUsbTransaction)) << session->GetErrorMessage();
    ExpectCardUntouched();
}

TEST_F(CardConversation, VolumeSwitchesOfTheWorld) {
    // A volume that cannot be queried counts as one without a file system: the sector exchange runs
    // at once. Where volume locks are unsupported no lock request is sent at all.
    struct Case {
        const char* name;
        std::string world;
    };
    const Case cases[] = {
        {"volume cannot be queried", WorldJson({DriveJson("E:", R"("canQuery": false)", kSmallCard)})},
        {"volume locks unsupported",
         R"({"volumeLocksUnsupported": true, "drives": [)" + DriveJson("E:", "", kSmallCard) + "]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(c.world);
        auto session = NewSession(3, 1);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        const auto log = Log();
        const bool queryFails = std::string(c.name) == "volume cannot be queried";
        EXPECT_EQ(std::any_of(log.begin(), log.end(), [](const auto& e) { return e.what.rfind("FS ", 0) == 0; }),
                  !queryFails);
        EXPECT_EQ(
            std::any_of(log.begin(), log.end(), [](const auto& e) { return e.what == "LOCK" || e.what == "UNLOCK"; }),
            queryFails);
        ExpectCardUntouched();
    }
}

}  // namespace
}  // namespace carvisk::test
