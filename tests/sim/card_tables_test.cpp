// Table layouts the card hands out: the global read count layout, the card image shared between
// worlds, and the demo world that ships beside the binaries.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "sim_test_support.h"

namespace carvisk::simtest {
namespace {

TEST(CardTables, GlobalReadCountPairsAndRemainders) {
    // Ten blocks, each read 517 times = 2 x 255 + 7; one block unknown.
    SimWorld w(R"({"drives": [{"name": "E:", "capacity": 1073741824, "card": {
        "geometry": {"totalVBCountOfFlash": 10, "globalReadCount": true},
        "tables": {"read": {"distribution": "uniform", "mean": 517, "spread": 0}, "invalidEntries": 1}}}]})");
    sim::CardEmulator& card = *w.world->drives[0]->Card();
    ASSERT_TRUE(card.Write(0, 1, CommandSector(true, 2).data()));
    auto read = [&](std::uint32_t lba) {
        Bytes b(512);
        EXPECT_TRUE(card.Read(lba, 1, b.data()));
        return b;
    };
    const Bytes header = read(2);
    EXPECT_EQ(header[94], 1);              // one remainder sector
    EXPECT_EQ(Be16(&header[138]), 2);      // one index/value pair
    const Bytes index = read(1 * 256 + 0x82);
    const Bytes value = read(2 * 256 + 0x82);
    const Bytes remainder = read(3 * 256 + 0x82);
    int named = 0;
    std::uint16_t unknown = 0xFFFF;
    for (std::uint16_t l = 0; l < 10; ++l) {
        bool found = false;
        for (int k = 0; k < 9; ++k) found = found || Be16(&index[2 * k]) == l;
        if (!found) unknown = l;
        named += found ? 1 : 0;
    }
    EXPECT_EQ(named, 9);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(Be16(&value[2 * k]), 2) << k;
    EXPECT_EQ(Be16(&index[18]), 0xFFFF);  // unused slots name no block
    for (std::uint16_t l = 0; l < 10; ++l) EXPECT_EQ(remainder[l], l == unknown ? 0xFF : 7) << l;
    EXPECT_EQ(remainder[10], 0xFF);
}

TEST(CardTables, CardImageIsSharedBetweenWorlds) {
    const auto image = std::filesystem::temp_directory_path() / "carvisk_sim_image_test.img";
    std::filesystem::remove(image);
    std::string json = R"({"drives": [{"name": "E:", "card": {"capacity": 1073741824, "image": ")" +
                       image.generic_string() + R"("}}]})";
    SimWorld first(json);
    SimWorld second(json);
    const Bytes data(512, 0x3C);
    ASSERT_TRUE(first.world->drives[0]->Card()->Write(123456, 1, data.data()));
    Bytes back(512);
    ASSERT_TRUE(second.world->drives[0]->Card()->Read(123456, 1, back.data()));
    EXPECT_EQ(back, data);
    EXPECT_LT(std::filesystem::file_size(image), 128u << 20);  // only as far as written
    std::filesystem::remove(image);
}

TEST(CardTables, DemoWorldLoads) {
    std::shared_ptr<sim::World> world = sim::LoadWorldFile(CARVISK_DEMO_WORLD);
    ASSERT_EQ(world->drives.size(), 2u);
    ASSERT_EQ(world->readers.size(), 1u);
    const sim::KindAnswer& worn = world->FindDrive(L"F:")->Card()->Answer(3);
    EXPECT_EQ(Be16(&worn.header[52]), 31);  // 25 run-time bad + 6 uncorrectable
}

}  // namespace
}  // namespace carvisk::simtest
