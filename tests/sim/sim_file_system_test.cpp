// The simulated volume's file system: data in the card's sectors, sharing, and writes past the end.
#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace carvisk::simtest {
namespace {

using platform::Status;

// Handle a leaves a hole by writing beyond the end; handle b then opens the same file under an
// upper-case name and reads it back while a is still open.
TEST(SimFileSystem, WritePastTheEndReadsZerosInBetweenAndSharingIsEnforced) {
    SimWorld w(R"({"drives": [{"name": "E:", "capacity": 1073741824, "freeSpace": 104857600, "card": {}}]})");
    platform::FileService& files = w.backend->Files();
    std::unique_ptr<platform::File> a;
    ASSERT_EQ(files.Open(L"E:\\log.bin", platform::kAccessRead | platform::kAccessWrite,
                         platform::Disposition::CreateAlways, 0, platform::kShareRead, a),
              Status::Ok);
    const Bytes head(100, 0x41);
    std::uint32_t done = 0;
    ASSERT_EQ(a->Write(head.data(), 100, done), Status::Ok);
    // Seeking past the 100-byte end succeeds; the 3-byte write at 5242880 then makes the size
    // 5242883.
    ASSERT_EQ(a->Seek(5 << 20, platform::SeekOrigin::Begin), Status::Ok);
    const Bytes tail(3, 0x42);
    ASSERT_EQ(a->Write(tail.data(), 3, done), Status::Ok);
    std::uint64_t size = 0;
    ASSERT_EQ(a->Size(size), Status::Ok);
    EXPECT_EQ(size, (5u << 20) + 3);

    // A second writer is refused while the first shares reading only; a reader gets in.
    std::unique_ptr<platform::File> b;
    EXPECT_EQ(files.Open(L"E:\\LOG.BIN", platform::kAccessWrite, platform::Disposition::OpenExisting, 0,
                         platform::kShareRead | platform::kShareWrite, b),
              Status::InUse);
    // Read access alone fits a's sharing, and b in turn shares writing because a still holds write
    // access.
    ASSERT_EQ(files.Open(L"E:\\LOG.BIN", platform::kAccessRead, platform::Disposition::OpenExisting, 0,
                         platform::kShareRead | platform::kShareWrite, b),
              Status::Ok);
    // The 0xEE fill ensures that the zeros checked below come from the read, not from the buffer's
    // initial state.
    Bytes back(200, 0xEE);
    ASSERT_EQ(b->Read(back.data(), 200, done), Status::Ok);
    EXPECT_EQ(done, 200u);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 100), head);
    EXPECT_EQ(Bytes(back.begin() + 100, back.end()), Bytes(100, 0));
    // Three bytes before the end is offset 5242880, where the tail begins. The 200-byte request
    // stops at the end and still returns Ok, with done = 3.
    ASSERT_EQ(b->Seek(-3, platform::SeekOrigin::End), Status::Ok);
    ASSERT_EQ(b->Read(back.data(), 200, done), Status::Ok);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 3), tail);

    // Files take their clusters from the free space.
    platform::FreeSpace space;
    ASSERT_EQ(w.backend->Volumes().GetFreeSpace(L"E:", space), Status::Ok);
    // Space is charged in 4096-byte clusters, hole included: 5242883 bytes take 1281 clusters,
    // 1280 for the 5 MiB and one for the last 3 bytes.
    EXPECT_EQ(space.totalFreeBytes, 104857600u - ((5u << 20) + 4096));
    EXPECT_EQ(files.Delete(L"E:\\log.bin"), Status::InUse);  // open without delete sharing
}

// Unbuffered I/O works in whole volume sectors: 512 bytes is not a transfer on a 4096-byte volume.
TEST(SimFileSystem, UnbufferedTransfersAlignToTheVolumeSectorSize) {
    SimWorld w(R"({"drives": [{"name": "E:", "capacity": 1073741824, "bytesPerSector": 4096, "card": {}}]})");
    platform::ClusterGeometry geometry;
    ASSERT_EQ(w.backend->Volumes().GetClusterGeometry(L"E:", geometry), Status::Ok);
    EXPECT_EQ(geometry.bytesPerSector, 4096u);
    EXPECT_EQ(geometry.sectorsPerCluster, 1u);
    std::unique_ptr<platform::File> f;
    ASSERT_EQ(w.backend->Files().Open(L"E:\\sectors.bin", platform::kAccessRead | platform::kAccessWrite,
                                      platform::Disposition::CreateAlways, platform::kFlagNoBuffering, 0, f),
              Status::Ok);
    // The aligned start means the first write below fails on its length alone; 8192 bytes leave
    // room for a 4096-byte transfer from offset 512.
    alignas(4096) static std::uint8_t buffer[8192] = {};
    std::uint32_t done = 0;
    EXPECT_EQ(f->Write(buffer, 512, done), Status::InvalidArgument);
    // The length is a whole sector here, but the buffer address is 512 bytes off the boundary.
    EXPECT_EQ(f->Write(buffer + 512, 4096, done), Status::InvalidArgument);
    EXPECT_EQ(f->Write(buffer, 4096, done), Status::Ok);
    EXPECT_EQ(done, 4096u);
    // The seek to an unaligned offset is accepted; the read after it is rejected, although its
    // length and buffer are aligned.
    ASSERT_EQ(f->Seek(512, platform::SeekOrigin::Begin), Status::Ok);
    EXPECT_EQ(f->Read(buffer, 4096, done), Status::InvalidArgument) << "from a position inside a sector";
}

}  // namespace
}  // namespace carvisk::simtest
