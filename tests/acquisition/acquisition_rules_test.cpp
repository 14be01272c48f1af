// The acquisition's own rules: a card of known content decoded exactly, settings refused before any
// device is opened, bounded answers, bad answers as errors, the late failure of the flash type name
// and the lifetime of the drive handle.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "library/smart/sector_exchange.h"
#include "support/acquisition_fixture.h"
#include "support/known_card.h"

namespace carvisk::test {
namespace {

class AcquisitionRules : public AcquisitionFixture {
protected:
    // The known card as a replay card in drive E:, optionally with replaced header files.
    void InstallKnownCard(const std::string& driveExtra = "") {
        const std::string replay = WriteKnownReplay(folder_.Path(), header_, tables_);
        Install(WorldJson({DriveJson("E:", driveExtra, R"("replay": )" + replay)}));
    }

    KnownHeader header_;
    KnownTables tables_ = MakeKnownTables(100);
};

TEST_F(AcquisitionRules, KnownCardDecodesExactlyThroughBothExchanges) {
    InstallKnownCard();
    const std::vector<std::uint32_t> erase = ExpectedEraseCounts(tables_, header_.eraseCountOffset);
    const std::vector<std::uint32_t> read = ExpectedNativeReadCounts(tables_);
    const std::vector<Bin> eraseBins = ExpectedBins(erase, 0xFFFFFFFEu, header_.planesPerVPage);
    const std::vector<Bin> readBins = ExpectedBins(read, 0xFFFFEu, header_.planesPerVPage);
    ASSERT_EQ(eraseBins.size(), 10u);
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        auto session = NewSession(version, 7);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(session.Reading().eraseCounts, erase);
        EXPECT_EQ(session.Reading().readCounts, read);
        EXPECT_EQ(session->GetECCUncorrectableCount(), 2);  // entries 10 and 30; 0x0102 is not status 2
        EXPECT_EQ(session->GetMinEraseCount(), 1u + header_.eraseCountOffset);
        EXPECT_EQ(session->GetMaxEraseCount(), 99u + header_.eraseCountOffset);
        std::vector<Bin> bins(session->GetQtEraseCntDataSize());
        std::vector<_STATISTICS_ITEM> raw(bins.size());
        session->GetQtEraseCntData(raw.data());
        for (std::size_t i = 0; i < raw.size(); ++i) bins[i] = {raw[i].lowerBound, raw[i].upperBound, raw[i].count};
        EXPECT_EQ(bins, eraseBins);
        const CarviskQuantitative* readHistogram = session->GetQtReadCnt();
        ASSERT_NE(readHistogram, nullptr);
        std::vector<Bin> got;
        for (unsigned i = 0; i < readHistogram->itemCount; ++i) {
            got.push_back({readHistogram->items[i].lowerBound, readHistogram->items[i].upperBound,
                           readHistogram->items[i].count});
        }
        EXPECT_EQ(got, readBins);
        EXPECT_STREQ(session->GetFlashID(), "45 DE 94 93 76 51 ");
        EXPECT_STREQ(session->GetFlashType(), "BiCS3 TLC");
        EXPECT_FALSE(ExchangeFileExists());
        ExpectCardUntouched();
        session->CloseDeviceHandle();
    }
}

TEST_F(AcquisitionRules, FileWindowWithoutAnswerFallsBackToTheSectorExchange) {
    for (int fill : {0x00, 0xFF}) {
        SCOPED_TRACE(fill);
        const std::string replay = WriteKnownReplay(folder_.Path(), header_, tables_, "known", fill);
        Install(WorldJson({DriveJson("E:", "", R"("replay": )" + replay)}));
        auto session = NewSession(3, 7);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(session.Reading().eraseCounts, ExpectedEraseCounts(tables_, header_.eraseCountOffset));
        bool fileWork = false, sectorExchange = false;
        for (const auto& e : Log()) {
            fileWork |= e.what == "FS READ";
            sectorExchange |= e.what == "READ(10)" && e.mode == 2;
        }
        EXPECT_TRUE(fileWork);
        EXPECT_TRUE(sectorExchange);
        EXPECT_FALSE(ExchangeFileExists());
        ExpectCardUntouched();
    }
}

TEST_F(AcquisitionRules, SettingsRefusedBeforeAnyDeviceIsOpened) {
    struct Case {
        int readerType, version;
        std::uint32_t code;
        const char* message;
    };
    InstallKnownCard();
    for (const Case& c :
         {Case{3, 2, 0x3003, "Unsupported Reader Type"}, Case{0, 1, 0x3002, "Unsupported SMART Version"}}) {
        SCOPED_TRACE(c.message);
        auto session = NewSession(c.version, 7);
        session->SetReaderType(c.readerType);
        EXPECT_EQ(session->GetSmartInfo(), 1);
        EXPECT_EQ(session->GetErrorCode(), c.code);
        EXPECT_STREQ(session->GetErrorMessage(), c.message);
        EXPECT_TRUE(Log().empty());
    }
}

TEST_F(AcquisitionRules, UnknownSmartVersionLeavesSectorZeroAsItWas) {
    InstallKnownCard();
    auto session = NewSession(4, 7);
    EXPECT_EQ(session->GetSmartInfo(), 1);
    EXPECT_EQ(session->GetErrorCode(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_STREQ(session->GetErrorMessage(), "Smart Version 4 is not correct");
    ExpectCardUntouched();
}

TEST_F(AcquisitionRules, BoundedAnswersEndInTheirErrors) {
    struct Case {
        const char* name;
        int version;
        std::string card;
        std::int32_t code;
    };
    const Case cases[] = {
        {"card stays busy", 2, R"("faults": {"neverReady": true})", error_code::kCardStaysBusy},
        {"tables larger than the transfer count (sectors)", 2, R"("faults": {"transferCountTooSmall": true})",
         error_code::kDetailDoesNotFit},
        {"tables larger than the transfer count (file)", 3, R"("faults": {"transferCountTooSmall": true})",
         error_code::kDetailDoesNotFit},
        {"file answer past the window", 3, R"("faults": {"answerTooLong": true})", error_code::kAnswerPastWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(WorldJson({DriveJson("E:", "", R"("geometry": {"totalVBCountOfFlash": 600}, )" + c.card)}));
        auto session = NewSession(c.version, 7);
        EXPECT_EQ(session->GetSmartInfo(), 1);
        EXPECT_EQ(Code(*session), static_cast<std::uint32_t>(c.code)) << session->GetErrorMessage();
        EXPECT_EQ(session->GetQtEraseCnt(), nullptr);
        EXPECT_FALSE(ExchangeFileExists());
        ExpectCardUntouched();
    }
}

TEST_F(AcquisitionRules, BadAnswersAreErrorsNeverValues) {
    struct Case {
        const char* name;
        std::function<void(std::uint8_t kind, Sector&)> damage;
        std::int32_t code;
    };
    const Case cases[] = {
        {"all 0xFF", [](std::uint8_t, Sector& s) { s.fill(0xFF); }, error_code::kIncorrectContents},
        {"all zero", [](std::uint8_t, Sector& s) { s.fill(0); }, error_code::kIncorrectContents},
        {"wrong kind", [](std::uint8_t kind, Sector& s) { s[70] = static_cast<std::uint8_t>((kind + 1) % 4); },
         error_code::kTypeMismatch},
        // 1000 entries claimed, one detail sector sent.
        {"counts beyond the sectors", [](std::uint8_t, Sector& s) { PutBe32(&s[46], 1000); },
         error_code::kDetailDoesNotFit},
        // Every field 0xFF after a valid signature and kind: a table of billions of entries.
        {"fields all 0xFF",
         [](std::uint8_t kind, Sector& s) {
             s.fill(0xFF);
             s[0] = 'S', s[1] = 'I', s[2] = '0', s[70] = kind, s[73] = 0;
         },
         error_code::kDetailDoesNotFit},
    };
    for (const Case& c : cases) {
        for (int version : {2, 3}) {
            SCOPED_TRACE(std::string(c.name) + " version " + std::to_string(version));
            const std::string replay = WriteKnownReplay(folder_.Path(), header_, tables_);
            for (std::uint8_t kind = 0; kind < 4; ++kind) {
                const auto file = folder_ / ("known-k" + std::to_string(kind) + ".hdr").c_str();
                Sector s = BuildHeader(header_, kind, 1);
                c.damage(kind, s);
                WriteFileBytes(file, s.data(), s.size());
            }
            Install(WorldJson({DriveJson("E:", "", R"("replay": )" + replay)}));
            auto session = NewSession(version, 7);
            EXPECT_EQ(session->GetSmartInfo(), 1);
            EXPECT_EQ(Code(*session), static_cast<std::uint32_t>(c.code)) << session->GetErrorMessage();
            EXPECT_EQ(session->GetTotalEraseCount(), 0u);
            EXPECT_EQ(session->GetQtEraseCnt(), nullptr);
            EXPECT_FALSE(ExchangeFileExists());
            ExpectCardUntouched();
        }
    }
}

TEST_F(AcquisitionRules, SectorExchangeWaitsOutABusyCard) {
    // A few busy answers before every header and the first detail sector of an old header version.
    Install(WorldJson({DriveJson("E:", "", R"("busyAnswers": 3, "header": {"headerVersion": 1})")}));
    auto session = NewSession(2, 7);
    ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
    EXPECT_EQ(session->GetHeaderVersion(), 1);
    ExpectCardUntouched();
}

TEST_F(AcquisitionRules, BusyCardIsPolledExactlyUpToTheBound) {
    // The header is read once, then polled up to the bound with one pause before each poll: a card
    // ready at the last poll is read, one busy answer more fails. The session's clock only counts,
    // so the bound is reached without its five seconds.
    constexpr int kBound = SmartSectorExchange::kMaxBusyPolls;
    struct Case {
        const char* name;
        std::string card;
        bool read;
    };
    const Case cases[] = {
        {"ready at the last poll", R"("busyAnswers": )" + std::to_string(kBound), true},
        {"busy one answer longer", R"("busyAnswers": )" + std::to_string(kBound + 1), false},
        {"never ready", R"("faults": {"neverReady": true})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(WorldJson({DriveJson("E:", "", c.card)}));
        auto session = NewSession(2, 0);
        std::vector<std::uint32_t> pauses;
        session.session->SetSleeper([&pauses](std::uint32_t ms) { pauses.push_back(ms); });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(session->GetSmartInfo(), c.read ? 0 : 1) << session->GetErrorMessage();
        // Half the real bound: a system sleep beside the injected one would show here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
        EXPECT_EQ(pauses, std::vector<std::uint32_t>(kBound, SmartSectorExchange::kBusyPollPauseMs));
        int headerReads = 0;
        for (const auto& e : Log()) headerReads += e.what == "READ(10)" && e.mode == 2 && e.lba == 0;
        // After a failure, one more: whether the card in the drive is still the one written to.
        EXPECT_EQ(headerReads, kBound + 1 + (c.read ? 0 : 1));
        if (!c.read) {
            EXPECT_EQ(Code(*session), static_cast<std::uint32_t>(error_code::kCardStaysBusy));
            EXPECT_STREQ(session->GetErrorMessage(), "[Error] : The card stays busy at sector 0.");
        }
        ExpectCardUntouched();
    }
}

TEST_F(AcquisitionRules, MissingConfigAtFlashTypeNameKeepsNamesAndDropsHistograms) {
    // E: is read first; F: carries other header values, read after the configuration file is gone.
    const std::string replay = WriteKnownReplay(folder_.Path(), header_, tables_);
    KnownHeader other = header_;
    other.flashId = {0x98, 0xDE, 0x94, 0x93, 0x76, 0xD0};
    other.totalEraseCount = 777;
    other.powerCycleCount = 4321;
    const std::string otherReplay = WriteKnownReplay(folder_.Path(), other, MakeKnownTables(100), "other");
    Install(
        WorldJson({DriveJson("E:", "", R"("replay": )" + replay), DriveJson("F:", "", R"("replay": )" + otherReplay)}));
    auto session = NewSession(2, 7);
    ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
    const std::string flashType = session->GetFlashType();
    ASSERT_EQ(flashType, "BiCS3 TLC");

    std::filesystem::remove(folder_ / "config");
    session->SetDiskName("F:");
    EXPECT_EQ(session->GetSmartInfo(), 1);
    EXPECT_EQ(session->GetErrorCode(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_STREQ(session->GetErrorMessage(), "Can't find config file");
    // Header, counts and arrays are F:'s already; the names are still E:'s.
    EXPECT_EQ(session->GetPowerCycleCount(), 4321u);
    EXPECT_EQ(session->GetTotalEraseCount(), 777u * other.planesPerVPage);
    EXPECT_EQ(session.Reading().eraseCounts, ExpectedEraseCounts(MakeKnownTables(100), other.eraseCountOffset));
    EXPECT_EQ(flashType, session->GetFlashType());
    EXPECT_STREQ(session->GetFlashID(), "45 DE 94 93 76 51 ");
    EXPECT_EQ(session->GetQtEraseCnt(), nullptr);
    EXPECT_EQ(session->GetQtReadCnt(), nullptr);
    EXPECT_EQ(session->GetQtEraseCntDataSize(), 0u);
    ExpectCardUntouched(L"F:");
}

TEST_F(AcquisitionRules, SecondAcquisitionClosesTheFirstHandleBeforeOpening) {
    InstallKnownCard();
    auto session = NewSession(2, 1);
    ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
    const std::string flashId = session->GetFlashID();
    ASSERT_EQ(flashId.size(), 18u);
    ASSERT_TRUE(world_->FindDrive(L"E:")->Locked());  // the first acquisition keeps its lock

    ClearLog();
    ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
    const auto log = Log();
    ASSERT_FALSE(log.empty());
    // The held lock goes first; had the old handle stayed open, the new one could not lock.
    EXPECT_EQ(log.front().what, "UNLOCK");
    for (const auto& e : log) EXPECT_TRUE(e.ok) << e.what;
    EXPECT_EQ(session->GetFlashID(), flashId);

    session->CloseDeviceHandle();
    EXPECT_FALSE(world_->FindDrive(L"E:")->Locked());
}

TEST_F(AcquisitionRules, OldHeadersTakeTheMpVersionCapacityFromTheMedium) {
    // Header version 1 carries no register copies: the MP version prefix follows the medium size that
    // the drive reports, 2048 MiB and below "4710.", above "4730.". The flash ID is not one of the
    // IDs that force "4730.".
    struct Case {
        const char* capacity;
        const char* prefix;
    };
    const Case cases[] = {{"2147483648", "4710.3.4.9"}, {"2148532224", "4730.3.4.9"}};
    for (const Case& c : cases) {
        Install(WorldJson({DriveJson("E:", "",
                                     std::string(R"("capacity": )") + c.capacity +
                                         R"(, "header": {"headerVersion": 1, "hwVersion": "KD4730",
                                                   "flashId": [152, 222, 148, 147, 118, 208],
                                                   "mpVersion": [4, 9]})")}));
        auto session = NewSession(2, 0);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_STREQ(session->GetMPVersion(), c.prefix) << c.capacity;
        // Without the drive the vendor reader types would use, nothing is measured.
        session->SetReaderType(1);
        EXPECT_EQ(std::string(session->GetMPVersion()).substr(0, 5), "4710.");
    }
}

}  // namespace
}  // namespace carvisk::test
