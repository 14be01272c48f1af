/*
 * Checks the NUL-separated form of a file dialog filter.
 */
#include "tool/core/dialogs.h"

#include <gtest/gtest.h>

#include <string>

namespace carvisk::tool {
namespace {

TEST(NulSeparatedFilter, EveryPartEndsWithNulAndTheListWithOneMore) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs; a plain literal would end at the first.
    EXPECT_EQ(NulSeparatedFilter(dialog_texts::kSaveFilter), L"Txt files (*.txt)\0*.txt\0All files (*.*)\0*.*\0\0"s);
    EXPECT_EQ(NulSeparatedFilter(L""), L"\0"s);
}

}  // namespace
}  // namespace carvisk::tool
