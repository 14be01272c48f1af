// Both exchanges of a whole acquisition against simulated cards: the tables they deliver, the window
// size of the file exchange, the fallback rule, volume states, the volume lock and the header-only
// reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/error.h"
#include "support/acquisition_fixture.h"

namespace carvisk::test {
namespace {

// Every block worn alike, so the decoded tables are known exactly: erase counts are sent as
// count - offset, read counts as count / 255 (native) or as value and remainder (global layout).
constexpr std::uint32_t kEraseCount = 50;
constexpr std::uint32_t kReadCount = 25600;
constexpr std::uint32_t kBlocks = 200;

std::string EvenCard(bool globalReadCount, const std::string& extra = "") {
    return R"("header": {"eraseCountOffset": 5, "planesPerVPage": 2},
              "geometry": {"totalVBCountOfFlash": 200, "globalReadCount": )" +
           std::string(globalReadCount ? "true" : "false") + R"(},
              "tables": {"erase": {"distribution": "uniform", "mean": 50, "spread": 0},
                         "read": {"distribution": "uniform", "mean": 25600, "spread": 0}})" +
           (extra.empty() ? "" : ", " + extra);
}

bool AnyInMode(const std::vector<sim::CommandLogEntry>& log, int mode) {
    return std::any_of(log.begin(), log.end(), [mode](const auto& e) { return IsCardCommand(e) && e.mode == mode; });
}
bool AnyFileWork(const std::vector<sim::CommandLogEntry>& log) {
    return std::any_of(log.begin(), log.end(), [](const auto& e) { return e.what.rfind("FS ", 0) == 0; });
}

class Exchange : public AcquisitionFixture {
protected:
    // Puts `bytes` into a file of the exchange's name on the card, as its user or an earlier run did.
    void PlantAtExchangeName(const std::string& bytes) {
        std::unique_ptr<platform::File> file;
        ASSERT_EQ(platform::CurrentBackend().Files().Open(kExchangePath, platform::kAccessWrite,
                                                          platform::Disposition::CreateNew, platform::kFlagsNormal,
                                                          platform::kShareRead, file),
                  platform::Status::Ok);
        std::uint32_t done = 0;
        ASSERT_EQ(file->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done), platform::Status::Ok);
    }
    // What the file of that name holds; empty when there is none.
    std::string AtExchangeName() const {
        std::unique_ptr<platform::File> file;
        std::uint64_t size = 0;
        if (platform::CurrentBackend().Files().Open(kExchangePath, platform::kAccessRead,
                                                    platform::Disposition::OpenExisting, platform::kFlagsNormal,
                                                    platform::kShareRead, file) != platform::Status::Ok ||
            file->Size(size) != platform::Status::Ok) {
            return {};
        }
        std::string bytes(static_cast<std::size_t>(size), '\0');
        std::uint32_t done = 0;
        EXPECT_EQ(file->Read(bytes.data(), static_cast<std::uint32_t>(size), done), platform::Status::Ok);
        return bytes;
    }

    static constexpr const wchar_t* kExchangePath = L"E:\\SmartFile4730.txt";
};

// What an interrupted exchange leaves: 4c sectors, the first one a request of this configuration's
// entry key (erase counts, c = 128).
std::string LeftoverOfAnExchange() {
    std::string bytes(4 * 128 * 512, '\0');
    bytes.replace(256, 8, "KDSMART3");
    bytes[267] = static_cast<char>(128);
    bytes[270] = 1;
    bytes[271] = 1;
    return bytes;
}

TEST_F(Exchange, BothExchangesDeliverTheTablesAndLeaveNothingBehind) {
    struct Case {
        int version;
        bool globalReadCount;
        std::uint32_t readCount;  // native counts lose the remainder
    };
    for (const Case c : {Case{2, false, kReadCount / 255 * 255}, Case{2, true, kReadCount},
                         Case{3, false, kReadCount / 255 * 255}, Case{3, true, kReadCount}}) {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.globalReadCount ? " global" : " native"));
        Install(WorldJson({DriveJson("E:", "", EvenCard(c.globalReadCount))}));
        auto session = NewSession(c.version, 7);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(session->GetErrorCode(), 0u);
        const SmartReading& reading = session.Reading();
        EXPECT_EQ(reading.eraseCounts, std::vector<std::uint32_t>(kBlocks, kEraseCount));
        EXPECT_EQ(reading.readCounts, std::vector<std::uint32_t>(kBlocks, c.readCount));
        EXPECT_EQ(session->GetMinEraseCount(), kEraseCount);
        EXPECT_EQ(session->GetMaxEraseCount(), kEraseCount);
        EXPECT_EQ(session->GetECCUncorrectableCount(), 0);
        // One value, one bin, holding every physical block.
        ASSERT_EQ(session->GetQtEraseCntDataSize(), 1u);
        _STATISTICS_ITEM bin{};
        session->GetQtEraseCntData(&bin);
        EXPECT_EQ(bin.lowerBound, kEraseCount);
        EXPECT_EQ(bin.upperBound, kEraseCount);
        EXPECT_EQ(bin.count, 2 * kBlocks);
        ASSERT_NE(session->GetQtReadCnt(), nullptr);
        ASSERT_EQ(session->GetQtReadCnt()->itemCount, 1u);
        EXPECT_EQ(session->GetQtReadCnt()->items[0].lowerBound, c.readCount);

        const auto log = Log();
        EXPECT_EQ(AnyInMode(log, 3), c.version == 3);
        EXPECT_EQ(AnyInMode(log, 2), c.version == 2);
        EXPECT_EQ(AnyFileWork(log), c.version == 3);
        EXPECT_FALSE(ExchangeFileExists());
        ExpectCardUntouched();
    }
}

TEST_F(Exchange, GappedTablesOnBothHardwareFamilies) {
    // 10 runs of 100 blocks with 4 unknown entries between them: 9 x 4 + 1000 entries. The KD4731
    // family sends the gap fields little-endian; a wrong byte order gives another entry count.
    for (const char* hardware : {"KD4730-SIM", "KD4731B"}) {
        SCOPED_TRACE(hardware);
        Install(WorldJson({DriveJson("E:", "", std::string(R"("header": {"hwVersion": ")") + hardware + R"("},
            "geometry": {"totalVBCountOfFlash": 1000, "gapOffset": 100, "gapNumber": 4},
            "tables": {"erase": {"distribution": "uniform", "mean": 50, "spread": 0}})")}));
        for (int version : {2, 3}) {
            SCOPED_TRACE(version);
            auto session = NewSession(version, 1);
            ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
            const std::vector<std::uint32_t>& erase = session.Reading().eraseCounts;
            ASSERT_EQ(erase.size(), 1036u);
            for (std::size_t j = 0; j < erase.size(); ++j) {
                const bool gap = j % 104 >= 100;
                ASSERT_EQ(erase[j], gap ? 0xFFFFFFFEu : kEraseCount) << j;
            }
            ASSERT_EQ(session->GetQtEraseCntDataSize(), 1u);
            _STATISTICS_ITEM bin{};
            session->GetQtEraseCntData(&bin);
            EXPECT_EQ(bin.count, 1000u * 2);  // gaps are left out of the histogram
            session->CloseDeviceHandle();
        }
    }
}

TEST_F(Exchange, WindowUnitFollowsTheVolumeSize) {
    struct Case {
        std::uint64_t capacity;
        std::uint32_t unit;
    };
    for (const Case c : {Case{32ull << 30, 128}, Case{33ull << 30, 1024}}) {
        SCOPED_TRACE(c.capacity);
        const std::string bytes = std::to_string(c.capacity);
        Install(WorldJson({R"({"name": "E:", "capacity": )" + bytes + R"(, "card": {"capacity": )" + bytes + ", " +
                           EvenCard(false) + "}}"}));
        auto session = NewSession(3, 1);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        // One request: the file is filled with 4c sectors of zeros before anything is read, and the
        // answer is read back as one window of 2c sectors.
        // File work is logged in pieces: sum the writes before the first read, and the reads after
        // the request's write.
        std::uint64_t read = 0;
        std::uint64_t written = 0;
        std::uint64_t readBeforeRequest = 0;
        for (const auto& e : Log()) {
            if (e.what == "FS WRITE" && read == 0) written += e.length;
            if (e.what == "FS READ") read += e.length;
            if (e.what == "FS WRITE" && read != 0) readBeforeRequest = read;
        }
        EXPECT_EQ(read - readBeforeRequest, 2ull * c.unit * 512);
        EXPECT_EQ(written, 4ull * c.unit * 512);
        EXPECT_FALSE(ExchangeFileExists());
    }
}

TEST_F(Exchange, FileExchangeFallsBackOnlyWhileNoAnswerWasSeen) {
    struct Case {
        const char* name;
        std::string drive, card;
        std::int32_t code;  // 0: success
        const char* message;
        bool sectorExchangeRan;
    };
    const Case cases[] = {
        {"free space query fails", R"("faults": {"clusterGeometryFails": true})", "", 0, "", true},
        {"free space ex query fails", R"("faults": {"freeSpaceFails": true})", "", 0, "", true},
        {"wrong kind in the file", "", R"("faults": {"wrongKind": true})", error_code::kTypeMismatch,
         "Type to indicated detail data is mismatched", false},
        {"only busy headers", "", R"("faults": {"neverReady": true})", -1, "Header is busy.", false},
        {"file cannot be deleted", R"("faults": {"deleteFails": true})", "", error_code::kDeleteSmartFile,
         "Delete Smart File Fail.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(WorldJson({DriveJson("E:", c.drive, EvenCard(false, c.card))}));
        auto session = NewSession(3, 3);
        EXPECT_EQ(session->GetSmartInfo(), c.code == 0 ? 0 : 1);
        EXPECT_EQ(Code(*session), static_cast<std::uint32_t>(c.code));
        if (c.code != 0) {
            EXPECT_STREQ(session->GetErrorMessage(), c.message);
        }
        EXPECT_EQ(AnyInMode(Log(), 2), c.sectorExchangeRan);
        if (c.code == 0) {
            EXPECT_EQ(session.Reading().eraseCounts, std::vector<std::uint32_t>(kBlocks, kEraseCount));
        }
        if (c.code != error_code::kDeleteSmartFile) {
            EXPECT_FALSE(ExchangeFileExists());
        }
        ExpectCardUntouched();
    }
}

// A file of the exchange's name already on the card is removed only when an interrupted exchange left
// it. The user's own (a note, or a file of an exchange file's size and zeros) stays byte for byte, and
// the sector exchange reads the card instead.
TEST_F(Exchange, OnlyAFileAnExchangeLeftIsRemovedFromTheCard) {
    struct Case {
        const char* name;
        std::string bytes;
        bool ours;
    };
    std::string othersKey = LeftoverOfAnExchange();
    othersKey.replace(256, 8, "NOTMYKEY");
    const Case cases[] = {
        {"the user's note", "shopping list: milk, eggs\n", false},
        {"zeros of an exchange file's size", std::string(4 * 128 * 512, '\0'), false},
        {"a request of another key", othersKey, false},
        {"an interrupted exchange's file", LeftoverOfAnExchange(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(WorldJson({DriveJson("E:", "", EvenCard(false))}));
        PlantAtExchangeName(c.bytes);
        ClearLog();
        auto session = NewSession(3, 1);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(session.Reading().eraseCounts, std::vector<std::uint32_t>(kBlocks, kEraseCount));
        EXPECT_EQ(AnyInMode(Log(), 2), !c.ours);
        session->CloseDeviceHandle();  // the volume lock, held until then, keeps the files out of reach
        if (c.ours) {
            EXPECT_FALSE(ExchangeFileExists());
        } else {
            EXPECT_TRUE(AtExchangeName() == c.bytes);
        }
        ExpectCardUntouched();
    }
}

// The world's volumes, except that the card's file system has another id than the files made in its
// folder: the folder is not the card's (the card went away and the folder stayed, or something is
// mounted over it).
class ElsewhereVolumes final : public platform::VolumeService {
public:
    explicit ElsewhereVolumes(platform::VolumeService& inner) : inner_(inner) {}
    std::wstring VolumePath(const std::wstring& d) override { return inner_.VolumePath(d); }
    std::wstring RootFolder(const std::wstring& d) override { return inner_.RootFolder(d); }
    platform::Status OpenVolume(const std::wstring& p, std::unique_ptr<platform::Volume>& out) override {
        return inner_.OpenVolume(p, out);
    }
    platform::Status GetVolumeInformation(const std::wstring& d, platform::VolumeInformation& out) override {
        return inner_.GetVolumeInformation(d, out);
    }
    platform::Status GetFreeSpace(const std::wstring& d, platform::FreeSpace& out) override {
        return inner_.GetFreeSpace(d, out);
    }
    platform::Status GetClusterGeometry(const std::wstring& d, platform::ClusterGeometry& out) override {
        return inner_.GetClusterGeometry(d, out);
    }
    std::vector<platform::DriveEntry> ListDrives() override { return inner_.ListDrives(); }
    bool VolumeLocksUnsupported() override { return inner_.VolumeLocksUnsupported(); }
    platform::Status FileSystemId(const std::wstring& d, std::uint64_t& id) override {
        const platform::Status status = inner_.FileSystemId(d, id);
        ++id;
        return status;
    }

private:
    platform::VolumeService& inner_;
};

class ElsewhereBackend final : public platform::Backend {
public:
    explicit ElsewhereBackend(std::unique_ptr<platform::Backend> inner)
        : inner_(std::move(inner)), volumes_(inner_->Volumes()) {}
    platform::FileService& Files() override { return inner_->Files(); }
    platform::VolumeService& Volumes() override { return volumes_; }
    platform::ReaderService& Readers() override { return inner_->Readers(); }
    const char* Name() const override { return inner_->Name(); }

private:
    std::unique_ptr<platform::Backend> inner_;
    ElsewhereVolumes volumes_;
};

// The zeros and the request go only into a file on the card: a folder on another file system is
// refused before anything in it is made, read or removed, and the sector exchange reads the card.
TEST_F(Exchange, AnExchangeFileOffTheCardIsNeverWritten) {
    Install(WorldJson({DriveJson("E:", "", EvenCard(false))}));
    platform::SetBackendForTesting(std::make_unique<ElsewhereBackend>(platform::MakeSimBackendForWorld(world_)));
    // Even a file an exchange would have left is not removed from a file system that is not the card's.
    PlantAtExchangeName(LeftoverOfAnExchange());
    ClearLog();
    auto session = NewSession(3, 1);
    ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
    session->CloseDeviceHandle();
    EXPECT_TRUE(AtExchangeName() == LeftoverOfAnExchange());
    for (const auto& e : Log()) EXPECT_NE(e.what, "FS WRITE");
    EXPECT_TRUE(AnyInMode(Log(), 2));
    EXPECT_EQ(session.Reading().eraseCounts, std::vector<std::uint32_t>(kBlocks, kEraseCount));
    ExpectCardUntouched();
}

TEST_F(Exchange, VolumeStatesDecideTheExchange) {
    // A read-only volume refuses the file exchange before anything is written to the card.
    Install(WorldJson({DriveJson("E:", R"("readOnly": true)", EvenCard(false)),
                       DriveJson("F:", R"("fileSystem": null)", EvenCard(false)),
                       DriveJson("G:", R"("readOnly": true, "fileSystem": null)", EvenCard(false))}));
    auto readOnly = NewSession(3, 1, "E:");
    EXPECT_EQ(readOnly->GetSmartInfo(), 1);
    EXPECT_EQ(Code(*readOnly), static_cast<std::uint32_t>(error_code::kWriteProtected));
    EXPECT_STREQ(readOnly->GetErrorMessage(), "Card Write Protected");
    for (const auto& e : Log(L"E:")) {
        EXPECT_NE(e.what, "WRITE(10)");
        EXPECT_NE(e.what, "FS WRITE");
    }
    ExpectCardUntouched(L"E:");

    // A write-protected card with no file system to ask (the sector exchange's road; on Linux any
    // card nothing has mounted) says so as well, before a command sector is tried.
    auto bare = NewSession(2, 1, "G:");
    EXPECT_EQ(bare->GetSmartInfo(), 1);
    EXPECT_EQ(Code(*bare), static_cast<std::uint32_t>(error_code::kWriteProtected));
    for (const auto& e : Log(L"G:")) EXPECT_NE(e.what, "WRITE(10)");
    ExpectCardUntouched(L"G:");

    // Without a file system the sector exchange runs at once.
    auto noFileSystem = NewSession(3, 1, "F:");
    ASSERT_EQ(noFileSystem->GetSmartInfo(), 0) << noFileSystem->GetErrorMessage();
    EXPECT_FALSE(AnyInMode(Log(L"F:"), 3));
    EXPECT_FALSE(AnyFileWork(Log(L"F:")));
    EXPECT_EQ(noFileSystem.Reading().eraseCounts, std::vector<std::uint32_t>(kBlocks, kEraseCount));
    ExpectCardUntouched(L"F:");
}

// The lock state along the log: card commands only while the volume is locked, file work only while
// it is released, and the number of times it is released during the acquisition.
struct LockWalk {
    int releases = 0;
    bool lockedAtEnd = false;
};
LockWalk WalkLocks(const std::vector<sim::CommandLogEntry>& log) {
    LockWalk walk;
    bool locked = false;
    bool opened = false;
    for (const auto& e : log) {
        if (e.what == "LOCK") {
            locked = true;
        } else if (e.what == "UNLOCK") {
            if (opened) ++walk.releases;
            locked = false;
        } else if (e.what.rfind("FS ", 0) == 0) {
            EXPECT_FALSE(locked) << e.what << " " << e.lba;
        } else {
            EXPECT_TRUE(locked) << e.what << " " << e.lba;
            if (e.what == "READ(10)" || e.what == "WRITE(10)") opened = true;
        }
    }
    walk.lockedAtEnd = locked;
    return walk;
}

TEST_F(Exchange, VolumeLockIsReleasedOnlyAroundVolumeCheckFileWorkAndDeletion) {
    Install(WorldJson({DriveJson("E:", "", EvenCard(false))}));
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        ClearLog();
        auto session = NewSession(version, 1);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        const LockWalk walk = WalkLocks(Log());
        // Counted from the sector 0 save on: the sector exchange releases the lock for the volume
        // check only; the file exchange also for its file work and for the deletion.
        EXPECT_EQ(walk.releases, version == 2 ? 1 : 3);
        EXPECT_TRUE(walk.lockedAtEnd);
        session->CloseDeviceHandle();
    }
}

TEST_F(Exchange, FuncSelZeroReadsTheGeneralHeaderOnly) {
    Install(WorldJson({DriveJson("E:", "", EvenCard(false))}));
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        ClearLog();
        auto session = NewSession(version, 0);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(session->GetQtEraseCnt(), nullptr);
        EXPECT_EQ(session->GetQtReadCnt(), nullptr);
        EXPECT_EQ(session->GetQtEraseCntDataSize(), 0u);
        EXPECT_TRUE(session.Reading().eraseCounts.empty());
        EXPECT_EQ(session->GetTotalVBCountOfFlash(), kBlocks);
        for (const auto& e : Log()) {
            if (e.what == "READ(10)" && e.mode == 2) {
                EXPECT_EQ(e.lba, 0u);
            }
        }
        ExpectCardUntouched();
        session->CloseDeviceHandle();
    }
}

}  // namespace
}  // namespace carvisk::test
