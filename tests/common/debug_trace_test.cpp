/*
 * Checks the two trace sinks: the dummy, which cannot be enabled, and the file sink, which writes
 * only while it is enabled and has a file open. The file test writes in both states, then reads
 * the raw bytes back to see which texts arrived.
 */
#include "common/debug_trace.h"

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace carvisk {
namespace {

TEST(DebugTrace, DummyDiscardsAndStaysDisabled) {
    CDummyDebugInfo dummy;
    CDebugInfo& sink = dummy;
    sink.SetEnabled(true);
    EXPECT_FALSE(sink.IsEnabled());
    EXPECT_EQ(&(sink << L"x"), &sink);
}

TEST(DebugTrace, FileSinkWritesOnlyWhileEnabledWithItsFileOpen) {
    testing::ScratchFolder scratch;
    const std::wstring path = scratch.Path("trace.txt");
    {
        CDebugFile sink;
        sink.SetEnabled(true);
        EXPECT_FALSE(sink.IsEnabled());  // nothing to write to yet

        sink.Open(platform::CurrentBackend().Files(), path);
        sink.WriteLine(L"dropped");
        // Enabling before Open had no lasting effect, so it is repeated here; the line written in
        // between is lost.
        sink.SetEnabled(true);
        ASSERT_TRUE(sink.IsEnabled());
        sink.WriteLine(L"a");
        sink.WriteFormat(L"%d-%ls", 7, L"x");
        sink << L"b";
        sink.SetEnabled(false);
        sink.WriteLine(L"dropped");
    }
    CIoFile file(platform::CurrentBackend().Files(), path, platform::kAccessRead, platform::Disposition::OpenExisting,
                 platform::kFlagsNormal, platform::kShareRead);
    // "a", "7-x" and "b" make 1 + 3 + 1 units of two bytes each, so there is no byte-order mark
    // either.
    ASSERT_EQ(file.GetSize(), 10u);  // five UTF-16 units, no line ends
    std::wstring text(5, L'\0');
    unsigned char bytes[10];
    file.Read(bytes, sizeof bytes);
    for (int i = 0; i < 5; ++i) text[i] = static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    EXPECT_EQ(text, L"a7-xb");
}

}  // namespace
}  // namespace carvisk
