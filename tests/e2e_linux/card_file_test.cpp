// The byte view of a card that the FUSE daemon serves: any offset and length must land on exactly the
// card bytes asked for, whole sectors must reach the drive as plain sector commands.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/fuse/card_file.h"

namespace carvisk::sim {
namespace {

// Runs CardFile on a simulated 1 MiB card and compares what it returns with a model held in
// memory. Fixture stacks card, drive and file and keeps its own pointer to the drive, so a test
// can read the command log or inject a failed command beneath the file. Pattern supplies the data.
// Results follow the FUSE convention: a byte count, or a negative errno value.
constexpr std::uint64_t kCardBytes = 1u << 20;

struct Fixture {
    std::shared_ptr<SimDrive> drive;
    std::unique_ptr<CardFile> file;
    explicit Fixture(DeviceFaults faults = {}) {
        CardProfile profile;
        profile.capacityBytes = kCardBytes;
        auto card = std::make_shared<CardEmulator>(profile);
        DriveSettings settings;
        settings.name = L"E:";
        drive = std::make_shared<SimDrive>(settings, card, faults, "");
        file = std::make_unique<CardFile>(drive);
    }
};

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

TEST(CardFile, WritesAtAnyOffsetChangeExactlyTheirBytes) {
    struct Case { std::uint64_t offset; std::size_t length; };
    const Case cases[] = {
        {0, 512}, {512 * 3, 4096}, {2048, 100}, {100, 1}, {511, 2}, {1000, 3000}, {4096 + 13, 512}, {kCardBytes - 7, 7},
    };
    // A fresh card for each case, so bytes left by one case cannot hide a misplaced write in the
    // next.
    for (const Case& c : cases) {
        Fixture f;
        std::vector<std::uint8_t> model = Pattern(kCardBytes, 3);
        ASSERT_EQ(f.file->Write(0, model.size(), model.data()), static_cast<long>(model.size()));
        // With this seed the new bytes differ from the old ones they replace: the two patterns
        // would coincide just where the offset is 242 modulo 256, and no case has such an offset.
        const std::vector<std::uint8_t> data = Pattern(c.length, 0xA1);
        ASSERT_EQ(f.file->Write(c.offset, c.length, data.data()), static_cast<long>(c.length)) << c.offset;
        std::copy(data.begin(), data.end(), model.begin() + static_cast<std::ptrdiff_t>(c.offset));
        std::vector<std::uint8_t> back(kCardBytes);
        ASSERT_EQ(f.file->Read(0, back.size(), back.data()), static_cast<long>(back.size()));
        EXPECT_EQ(back, model) << "offset " << c.offset << " length " << c.length;
        // An unaligned read sees the same bytes.
        std::vector<std::uint8_t> piece(c.length + 2);
        // Starts one byte before the write where there is one, and the piece is two bytes longer,
        // so both neighbours are seen. In the last case 9 bytes are asked for at kCardBytes - 8
        // and 8 exist, hence the comparison over got bytes.
        const std::uint64_t from = c.offset == 0 ? 0 : c.offset - 1;
        const long got = f.file->Read(from, piece.size(), piece.data());
        ASSERT_GT(got, 0);
        EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + got, model.begin() + static_cast<std::ptrdiff_t>(from)));
    }
}

TEST(CardFile, WholeSectorWriteIsOneWriteCommandWithoutReads) {
    Fixture f;
    const std::vector<std::uint8_t> data = Pattern(4096, 9);
    // Leaves nothing but the commands of the write below to be counted.
    f.drive->Log().Clear();
    ASSERT_EQ(f.file->Write(8 * 512, data.size(), data.data()), 4096);
    const auto entries = f.drive->Log().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].what, "WRITE(10)");
    EXPECT_EQ(entries[0].lba, 8u);
    EXPECT_EQ(entries[0].length, 4096u);
}

TEST(CardFile, EndOfCardAndRefusedCommands) {
    Fixture f;
    std::vector<std::uint8_t> buffer(1024);
    EXPECT_EQ(f.file->Read(kCardBytes - 512, buffer.size(), buffer.data()), 512);  // stops at the end
    EXPECT_EQ(f.file->Read(kCardBytes, buffer.size(), buffer.data()), 0);
    // Unlike the read above, a write across the end is not cut to the 512 bytes that would fit.
    EXPECT_EQ(f.file->Write(kCardBytes - 512, buffer.size(), buffer.data()), -ENOSPC);

    DeviceFaults faults;
    faults.failCommands[1] = {};  // the drive's first command is not delivered
    Fixture failing(faults);
    EXPECT_EQ(failing.file->Read(0, 512, buffer.data()), -EIO);
    // The fault is tied to command 1, so the same read, now command 2, succeeds: the error does
    // not stick.
    EXPECT_EQ(failing.file->Read(0, 512, buffer.data()), 512);
}

}  // namespace
}  // namespace carvisk::sim
