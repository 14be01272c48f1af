#include "cli/card_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace carvisk::cli {
namespace {

constexpr std::int64_t kStart = 1700000000;

#ifndef _WIN32
// The history folder may be one others can write: a link planted at a card's history file name is
// refused, and the file it points to keeps its bytes.
TEST(CardHistory, AnAppendNeverGoesThroughAPlantedLink) {
    const std::filesystem::path folder = std::filesystem::current_path() / "scratch" / "CardHistory.planted";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "victim") << "precious";
    const CardOutcome outcome;
    std::filesystem::create_symlink(folder / "victim", folder / HistoryFileName(outcome));
    std::string error;
    EXPECT_FALSE(AppendHistory(folder.string(), outcome, kStart, error));
    EXPECT_FALSE(error.empty());
    std::ifstream in(folder / "victim");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "precious");
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace carvisk::cli
