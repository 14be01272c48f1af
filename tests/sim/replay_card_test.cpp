// A replay card answers verbatim from capture files: headers and detail sectors in mode 2, the answer
// window in mode 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sim_test_support.h"

namespace carvisk::simtest {
namespace {

// The stream is a temporary, so it flushes and closes when the statement ends, and the file is
// complete before a world loads it. Binary mode keeps bytes such as 0x0A from being translated.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(ReplayCard, AnswersComeVerbatimFromTheCaptureFiles) {
    const auto folder = std::filesystem::temp_directory_path() / "carvisk_sim_replay_test";
    std::filesystem::create_directories(folder);
    Bytes header(512, 0);
    header[0] = 'S';
    header[1] = 'I';
    header[2] = '0';
    header[70] = 1;
    header[200] = 0xAB;
    Bytes detail(2 * 512);
    // Dividing by 3 makes the two sectors differ: the first starts with 0, the second with 512 / 3
    // = 170, so swapped sectors would fail the comparisons below.
    for (std::size_t i = 0; i < detail.size(); ++i) detail[i] = static_cast<std::uint8_t>(i / 3);
    Bytes window(700, 0x77);  // shorter than the window: zero-padded
    WriteFile(folder / "k1.hdr", header);
    WriteFile(folder / "k1.det", detail);
    WriteFile(folder / "k1.win", window);

    // The capture names are relative and resolve against the folder passed as the second argument.
    std::shared_ptr<sim::World> world = sim::LoadWorldText(R"({"drives": [{"name": "E:", "capacity": 1073741824,
        "card": {"replay": {"kinds": [{"kind": 1, "header": "k1.hdr", "detail": "k1.det", "window": "k1.win"}]}}}]})",
                                                         folder.string());
    sim::CardEmulator& card = *world->drives[0]->Card();
    ASSERT_TRUE(card.Write(0, 1, CommandSector(true, 2).data()));
    Bytes got(512);
    ASSERT_TRUE(card.Read(1, 1, got.data()));
    EXPECT_EQ(got, header);
    ASSERT_TRUE(card.Read(256 + 0x81, 1, got.data()));
    EXPECT_EQ(got, Bytes(detail.begin(), detail.begin() + 512));
    ASSERT_TRUE(card.Read(2 * 256 + 0x81, 1, got.data()));
    EXPECT_EQ(got, Bytes(detail.begin() + 512, detail.end()));
    // A fresh enter sector ends the kind 1 answer, so the read at LBA 0 can ask for kind 0.
    ASSERT_TRUE(card.Write(0, 1, CommandSector(true, 2).data()));
    ASSERT_TRUE(card.Read(0, 1, got.data()));
    EXPECT_EQ(got, Bytes(512, 0));  // kind 0 has no capture: a zero sector

    ASSERT_TRUE(card.Write(0, 1, CommandSector(true, 3).data()));
    // The answer is read back at the LBA the request was written to.
    ASSERT_TRUE(card.Write(70000, 1, RequestSector(2, 0x101).data()));
    Bytes answer(5 * 512);
    ASSERT_TRUE(card.Read(70000, 5, answer.data()));
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 700), window);
    // Four sectors are compared: 700 captured bytes, then 2048 - 700 = 1348 zeros. The fifth is
    // read but not checked.
    EXPECT_EQ(Bytes(answer.begin() + 700, answer.begin() + 4 * 512), Bytes(4 * 512 - 700, 0));
    std::filesystem::remove_all(folder);
}

// Loading itself throws, before any sector is read.
TEST(ReplayCard, MissingCaptureFileIsAWorldError) {
    EXPECT_THROW(sim::LoadWorldText(R"({"drives": [{"name": "E:", "card": {"replay": {"kinds": [
        {"kind": 2, "header": "/nonexistent/k2.hdr"}]}}}]})", ""),
                 std::runtime_error);
}

}  // namespace
}  // namespace carvisk::simtest
