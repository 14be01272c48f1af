// The card's side of the file exchange: in special mode 3 the firmware finds the request sector in
// whatever the host writes and answers in the window that starts at the request's position.
#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace carvisk::simtest {
namespace {

using platform::Status;

const char* const kWorld = R"({"drives": [{"name": "E:", "capacity": 8589934592, "freeSpace": 1073741824,
    "clusterSize": 4096, "card": {"busyAnswers": 1,
    "geometry": {"totalVBCountOfFlash": 1000, "totalVBCountWithHash": 1000},
    "tables": {"erase": {"distribution": "uniform", "mean": 100, "spread": 0}}}}]})";

sim::CardEmulator& CardOf(SimWorld& w) { return *w.world->FindDrive(L"E:")->Card(); }

void Enter(sim::CardEmulator& card, int mode) { ASSERT_TRUE(card.Write(0, 1, CommandSector(true, mode).data())); }

TEST(CardFileExchange, RequestInsideAPaddedClusterWriteIsAnsweredFromItsPosition) {
    SimWorld w(kWorld);
    sim::CardEmulator& card = CardOf(w);
    const Bytes old(12 * 512, 0x11);
    ASSERT_TRUE(card.Write(40000, 12, old.data()));
    Enter(card, 3);
    // A 4 KiB cluster write whose fourth sector is the request; c = 4 gives an 8-sector window.
    Bytes cluster(8 * 512, 0x11);
    const Bytes request = RequestSector(4, 0x101);
    std::copy(request.begin(), request.end(), cluster.begin() + 3 * 512);
    ASSERT_TRUE(card.Write(40000, 8, cluster.data()));

    Bytes area(12 * 512);
    ASSERT_TRUE(card.Read(40000, 12, area.data()));
    auto sector = [&](int i) { return &area[static_cast<std::size_t>(i) * 512]; };
    EXPECT_EQ(sector(2)[511], 0x11);  // before the request: data
    EXPECT_EQ(Bytes(sector(3), sector(3) + 3), (Bytes{'S', 'I', '0'}));
    EXPECT_EQ(sector(3)[73], 1);  // one busy answer first
    EXPECT_EQ(sector(4)[73], 0);
    EXPECT_EQ(sector(4)[70], 1);
    EXPECT_EQ(Be16(sector(4) + 138), 4);  // 1000 entries: 4 detail sectors
    EXPECT_EQ(Be16(sector(5)), 100);
    EXPECT_EQ(Be16(sector(8)), 100);  // entry 768
    EXPECT_EQ(Bytes(sector(9), sector(11)), Bytes(1024, 0));  // the rest of the window
    EXPECT_EQ(sector(11)[0], 0x11);                           // past the window: untouched
}

TEST(CardFileExchange, NoAnswerOutsideModeThreeOrForAnotherKey) {
    struct Case {
        const char* name;
        int mode;
        std::string key;
    };
    for (const Case& c : {Case{"normal mode", 0, kKey}, Case{"mode 2", 2, kKey}, Case{"other key", 3, "OTHERKEY"}}) {
        SimWorld w(kWorld);
        sim::CardEmulator& card = CardOf(w);
        if (c.mode != 0) Enter(card, c.mode);
        const Bytes request = RequestSector(4, 0x102, c.key);
        ASSERT_TRUE(card.Write(50000, 1, request.data()));
        Bytes back(512);
        ASSERT_TRUE(card.Read(50000, 1, back.data()));
        EXPECT_EQ(back, request) << c.name;
    }
}

TEST(CardFileExchange, AnswerTooLongClaimsMoreThanTheWindowHolds) {
    SimWorld w(R"({"drives": [{"name": "E:", "capacity": 8589934592, "card": {
        "geometry": {"totalVBCountOfFlash": 1000}, "faults": {"answerTooLong": true}}}]})");
    sim::CardEmulator& card = CardOf(w);
    Enter(card, 3);
    ASSERT_TRUE(card.Write(60000, 1, RequestSector(4, 0x103).data()));
    Bytes header(512);
    ASSERT_TRUE(card.Read(60000, 1, header.data()));
    EXPECT_GT(Be16(&header[138]), 7);  // the window holds 7 sectors after the header
}

// The whole road a host takes: an unbuffered exchange file on the simulated volume.
TEST(CardFileExchange, ExchangeFileOnTheSimulatedVolume) {
    SimWorld w(kWorld);
    std::unique_ptr<platform::Volume> volume;
    ASSERT_EQ(w.backend->Volumes().OpenVolume(L"\\\\.\\E:", volume), Status::Ok);
    WriteSector(*volume, 0, CommandSector(true, 3));

    platform::FileService& files = w.backend->Files();
    std::unique_ptr<platform::File> file;
    ASSERT_EQ(files.Open(L"E:\\SmartFile4730.txt", platform::kAccessRead | platform::kAccessWrite,
                         platform::Disposition::CreateAlways, platform::kFlagNoBuffering,
                         platform::kShareRead | platform::kShareWrite | platform::kShareDelete, file),
              Status::Ok);
    const std::uint32_t c = 128;
    auto* pages = static_cast<std::uint8_t*>(platform::AllocatePages(4 * c * 512));
    ASSERT_NE(pages, nullptr);
    std::uint32_t done = 0;
    std::fill(pages, pages + 4 * c * 512, 0);
    ASSERT_EQ(file->Write(pages, 4 * c * 512, done), Status::Ok);
    ASSERT_EQ(file->Seek(0, platform::SeekOrigin::Begin), Status::Ok);
    const Bytes request = RequestSector(c, 0x101);
    std::copy(request.begin(), request.end(), pages);
    ASSERT_EQ(file->Write(pages, 512, done), Status::Ok);

    // The card saw a whole 4 KiB cluster in mode 3.
    const auto log = w.world->FindDrive(L"E:")->Log().Entries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().what, "FS WRITE");
    EXPECT_EQ(log.back().length, 4096u);
    EXPECT_EQ(log.back().mode, 3);

    ASSERT_EQ(file->Seek(0, platform::SeekOrigin::Begin), Status::Ok);
    ASSERT_EQ(file->Read(pages, 2 * c * 512, done), Status::Ok);
    EXPECT_EQ(done, 2 * c * 512);
    EXPECT_EQ(pages[73], 1);         // one busy answer
    EXPECT_EQ(pages[512 + 73], 0);   // then the header
    EXPECT_EQ(pages[512 + 70], 1);
    EXPECT_EQ(Be16(&pages[1024]), 100);

    // Unbuffered transfers need whole sectors.
    EXPECT_EQ(file->Write(pages, 100, done), Status::InvalidArgument);
    platform::FreePages(pages, 4 * c * 512);
    file.reset();
    EXPECT_EQ(files.Delete(L"E:\\smartfile4730.TXT"), Status::Ok);
    EXPECT_FALSE(files.Exists(L"E:\\SmartFile4730.txt"));
}

}  // namespace
}  // namespace carvisk::simtest
