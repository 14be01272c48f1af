// The card firmware's side of the sector exchange, seen through a simulated volume: command sectors
// at LBA 0, headers at LBA 0..3 and detail sectors at (i + 1) * 256 + 0x80 + kind. Expected bytes
// are written out from the header layout, not taken from the emulator's writer.
#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace carvisk::simtest {
namespace {

using platform::Status;

// 8 GiB card; N = (1000 / 100 - 1) * 4 + 1000 = 1036 entries, so 5 detail sectors per table. Every
// real block has erase count 100 and read count 510; gaps of 4 follow every 100 real entries.
std::string CardWorld(int busyAnswers, int headerVersion, const std::string& extraCard = "") {
    return R"({"drives": [{"name": "E:", "capacity": 8589934592, "freeSpace": 4294967296, "card": {
        "entryKey": "KDSMART3", "busyAnswers": )" + std::to_string(busyAnswers) + R"(,
        "header": {"hwVersion": "KD4730", "fwVersion": "FW 1.2", "flashType": 3,
                   "flashId": [152, 222, 148, 147, 118, 208], "flashPECycle": 3000,
                   "initialBadBlockCount": 12, "spareBlockCount": 40, "eccNumber": 72,
                   "abnormalShutDownCount": 5, "powerCycleCount": 1234, "totalCECount": 2,
                   "planesPerVPage": 2, "mpVersion": [3, 17], "wpStatus": 1, "headerVersion": )" +
           std::to_string(headerVersion) + R"(},
        "geometry": {"totalVBCountOfFlash": 1000, "totalVBCountWithHash": 1000, "gapOffset": 100, "gapNumber": 4},
        "tables": {"seed": 7, "erase": {"distribution": "uniform", "mean": 100, "spread": 0},
                   "read": {"distribution": "uniform", "mean": 510, "spread": 0}, "uncorrectable": 0})" +
           extraCard + R"(}}]})";
}

std::unique_ptr<platform::Volume> OpenE(SimWorld& w) {
    std::unique_ptr<platform::Volume> v;
    EXPECT_EQ(w.backend->Volumes().OpenVolume(L"\\\\.\\E:", v), Status::Ok);
    return v;
}

TEST(CardSectorExchange, HeaderFieldsSitAtTheirOffsetsBigEndian) {
    SimWorld w(CardWorld(0, 2));
    auto v = OpenE(w);
    WriteSector(*v, 0, CommandSector(true, 2));
    const Bytes h = ReadSector(*v, 1);

    EXPECT_EQ(Bytes(h.begin(), h.begin() + 3), (Bytes{0x53, 0x49, 0x30}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[3])), "KD4730");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[19])), "FW 1.2");
    EXPECT_EQ(h[35], 3);
    EXPECT_EQ(Bytes(h.begin() + 36, h.begin() + 42), (Bytes{0x98, 0xDE, 0x94, 0x93, 0x76, 0xD0}));
    EXPECT_EQ(Bytes(h.begin() + 42, h.begin() + 46), (Bytes{0x00, 0x00, 0x0B, 0xB8}));  // 3000
    EXPECT_EQ(Bytes(h.begin() + 46, h.begin() + 50), (Bytes{0x00, 0x00, 0x03, 0xE8}));  // 1000
    EXPECT_EQ(Bytes(h.begin() + 50, h.begin() + 52), (Bytes{0x00, 0x0C}));
    EXPECT_EQ(Bytes(h.begin() + 57, h.begin() + 61), (Bytes{0x00, 0x01, 0x86, 0xA0}));  // 1000 x 100
    EXPECT_EQ(Bytes(h.begin() + 65, h.begin() + 69), (Bytes{0x00, 0x00, 0x04, 0xD2}));  // 1234
    EXPECT_EQ(h[69], 5);
    EXPECT_EQ(h[70], 1);  // SMART_Info_Type
    EXPECT_EQ(h[73], 0);  // ready
    EXPECT_EQ(Bytes(h.begin() + 74, h.begin() + 78), (Bytes{0x00, 0x03, 0x00, 0x11}));
    EXPECT_EQ(Bytes(h.begin() + 82, h.begin() + 86), (Bytes{0x00, 0x64, 0x00, 0x04}));
    EXPECT_EQ(h[94], 0);
    EXPECT_EQ(h[111], 0x40);  // CSD 2.0 above 2 GiB: C_SIZE = 8 GiB / 512 KiB - 1 = 0x3FFF
    EXPECT_EQ(Bytes(h.begin() + 118, h.begin() + 121), (Bytes{0x00, 0x3F, 0xFF}));
    EXPECT_EQ(Bytes(h.begin() + 138, h.begin() + 140), (Bytes{0x00, 0x05}));
    EXPECT_EQ(Bytes(h.begin() + 140, h.begin() + 144), (Bytes{0x00, 0x64, 0x00, 0x64}));
    EXPECT_EQ(h[508], 1);
    EXPECT_EQ(h[510], 2);
}

TEST(CardSectorExchange, GapFieldsAreLittleEndianForTheKD4731Family) {
    SimWorld w(R"({"drives": [{"name": "E:", "capacity": 1073741824, "card": {
        "header": {"hwVersion": "KD4731A"}, "geometry": {"totalVBCountOfFlash": 1000, "gapOffset": 16, "gapNumber": 2}}}]})");
    auto v = OpenE(w);
    WriteSector(*v, 0, CommandSector(true, 2));
    const Bytes h = ReadSector(*v, 0);
    EXPECT_EQ(Bytes(h.begin() + 82, h.begin() + 86), (Bytes{0x10, 0x00, 0x02, 0x00}));
    EXPECT_EQ(h[111] >> 6, 0);  // 1 GiB: CSD 1.0
}

TEST(CardSectorExchange, DetailSectorsOfEachKindAtTheirAddresses) {
    SimWorld w(CardWorld(0, 2));
    auto v = OpenE(w);
    struct Case {
        int kind;
        std::uint16_t entry0;  // first entry of each sector
    };
    // Erase counts raw 100; native read counts 510 / 255 = 2; run-time bad all 0. Each kind after
    // its own enter sector and header, its 5 sectors in turn.
    for (const Case& c : {Case{1, 100}, Case{2, 2}, Case{3, 0}}) {
        WriteSector(*v, 0, CommandSector(true, 2));
        EXPECT_EQ(ReadSector(*v, c.kind)[70], c.kind);
        for (std::uint32_t i = 0; i < 5; ++i) {
            const Bytes d = ReadSector(*v, (i + 1) * 256 + 0x80 + c.kind);
            EXPECT_EQ(Be16(&d[0]), c.entry0) << "kind " << c.kind << " sector " << i;
            if (c.kind != 1 || i != 0) continue;
            // Entries 100..103 of the first erase sector are the gap: invalid markers.
            EXPECT_EQ(Be16(&d[198]), 100);
            for (int j = 100; j < 104; ++j) EXPECT_EQ(Be16(&d[2 * j]), 0xFFFE) << j;
            EXPECT_EQ(Be16(&d[208]), 100);
        }
    }
}

// The firmware answers one kind per enter sector, header first, then the detail sectors in turn.
// Whatever comes out of that order reads the stored data (here zeros), as a real firmware would
// pass it to the flash.
TEST(CardSectorExchange, OneKindPerEnterSectorHeaderFirstDetailsInTurn) {
    SimWorld w(CardWorld(0, 2));
    auto v = OpenE(w);
    const Bytes zeros(512, 0);
    WriteSector(*v, 0, CommandSector(true, 2));
    EXPECT_EQ(ReadSector(*v, 256 + 0x81), zeros) << "detail before its header";
    EXPECT_EQ(ReadSector(*v, 1)[70], 1);
    EXPECT_EQ(ReadSector(*v, 2 * 256 + 0x81), zeros) << "detail sector 1 before sector 0";
    EXPECT_EQ(Be16(ReadSector(*v, 256 + 0x81).data()), 100);
    EXPECT_EQ(Be16(ReadSector(*v, 256 + 0x81).data()), 100) << "a sector read again";
    EXPECT_EQ(Be16(ReadSector(*v, 2 * 256 + 0x81).data()), 100);
    EXPECT_EQ(ReadSector(*v, 2), zeros) << "another kind without a new enter sector";
    EXPECT_EQ(ReadSector(*v, 256 + 0x82), zeros) << "another kind's detail";
    // Leaving (enter, exit) and entering again serves the next kind.
    WriteSector(*v, 0, CommandSector(true, 2));
    WriteSector(*v, 0, CommandSector(false, 2));
    WriteSector(*v, 0, CommandSector(true, 2));
    EXPECT_EQ(ReadSector(*v, 2)[70], 2);
    EXPECT_EQ(Be16(ReadSector(*v, 256 + 0x82).data()), 2);
}

TEST(CardSectorExchange, AddressesOutsideTheAnswerKeepTheirStoredData) {
    SimWorld w(CardWorld(0, 2));
    auto v = OpenE(w);
    Bytes data(512, 0x5A);
    WriteSector(*v, 6 * 256 + 0x81, data);  // i = 5: past the 5 detail sectors
    WriteSector(*v, 4, data);
    WriteSector(*v, 0, CommandSector(true, 2));
    EXPECT_EQ(ReadSector(*v, 6 * 256 + 0x81), data);
    EXPECT_EQ(ReadSector(*v, 4), data);
}

TEST(CardSectorExchange, BusyAnswersComeFirstAndOldHeadersMakeTheFirstDetailBusyToo) {
    // The busy value is what the firmware puts in PrepareBusy while it prepares (1 or 2).
    for (const int busyValue : {1, 2}) {
        SCOPED_TRACE("PrepareBusy " + std::to_string(busyValue));
        SimWorld w(CardWorld(2, 1, R"(, "busyValue": )" + std::to_string(busyValue)));
        auto v = OpenE(w);
        WriteSector(*v, 0, CommandSector(true, 2));
        for (int i = 0; i < 2; ++i) {
            const Bytes busy = ReadSector(*v, 2);
            EXPECT_EQ(Bytes(busy.begin(), busy.begin() + 3), (Bytes{'S', 'I', '0'}));
            EXPECT_EQ(busy[73], busyValue);
            EXPECT_EQ(busy[70], 2);
        }
        EXPECT_EQ(ReadSector(*v, 2)[73], 0);
        EXPECT_EQ(ReadSector(*v, 256 + 0x82)[73], busyValue);
        EXPECT_EQ(ReadSector(*v, 256 + 0x82)[73], busyValue);
        EXPECT_EQ(Be16(ReadSector(*v, 256 + 0x82).data()), 2);
        // Leaving (enter, exit) and entering again starts a fresh preparation.
        WriteSector(*v, 0, CommandSector(true, 2));
        WriteSector(*v, 0, CommandSector(false, 2));
        WriteSector(*v, 0, CommandSector(true, 2));
        EXPECT_EQ(ReadSector(*v, 2)[73], busyValue);
    }
}

TEST(CardSectorExchange, EnterAndExitSectorsAreConsumedAndSectorZeroSurvives) {
    SimWorld w(CardWorld(0, 2));
    auto v = OpenE(w);
    const Bytes boot(512, 0xB0);
    WriteSector(*v, 0, boot);
    sim::CardEmulator& card = *w.world->FindDrive(L"E:")->Card();

    WriteSector(*v, 0, CommandSector(true, 3));
    EXPECT_EQ(card.Mode(), 3);
    WriteSector(*v, 0, CommandSector(true, 2));
    EXPECT_EQ(card.Mode(), 2);
    EXPECT_EQ(ReadSector(*v, 0)[70], 0);  // the general header
    WriteSector(*v, 0, CommandSector(false, 2));
    EXPECT_EQ(card.Mode(), 0);
    EXPECT_EQ(ReadSector(*v, 0), boot);
}

// Sectors that are not a command for this card are written to LBA 0 as data.
TEST(CardSectorExchange, ForeignWrongKeyAndDamagedSectorsAreStoredAsData) {
    struct Case {
        const char* name;
        std::string extraCard;
        Bytes sector;
    };
    Bytes badMarker1 = CommandSector(true, 2);
    badMarker1[260] ^= 0x01;
    Bytes badMarker2 = CommandSector(true, 2);
    badMarker2[511] ^= 0x80;
    Bytes badReversedKey = CommandSector(true, 2);
    badReversedKey[250] = 'X';
    Bytes badVersion = CommandSector(true, 2);
    badVersion[256] = 3;
    Bytes exitWithMode = CommandSector(false, 2);
    std::memcpy(&exitWithMode[268], protocol::kModeMarker.data(), 4);
    const Case cases[] = {
        {"foreign card", R"(, "foreign": true)", CommandSector(true, 2)},
        {"wrong key", "", CommandSector(true, 2, "OTHERKEY")},
        {"first marker damaged", "", badMarker1},
        {"second marker damaged", "", badMarker2},
        {"reversed key damaged", "", badReversedKey},
        {"byte 256 not 2", "", badVersion},
        {"exit sector with a mode marker", "", exitWithMode},
        {"exit sector in normal mode", "", CommandSector(false, 2)},
    };
    for (const Case& c : cases) {
        SimWorld w(CardWorld(0, 2, c.extraCard));
        auto v = OpenE(w);
        WriteSector(*v, 0, c.sector);
        EXPECT_EQ(w.world->FindDrive(L"E:")->Card()->Mode(), 0) << c.name;
        EXPECT_EQ(ReadSector(*v, 0), c.sector) << c.name;
    }
}

}  // namespace
}  // namespace carvisk::simtest
