/*
 * Checks the card sectors that switch special mode on and off, and the size checks in front of
 * ordinary sector transfers, without a real reader. The command object under test owns a host I/O
 * double that records what it is handed, and the fixture keeps a plain pointer to that double so
 * the tests can look at the records afterwards. Expected sectors come from a second builder in the
 * tests, so a layout error would have to be made twice to pass.
 */
#include "library/transport/special_mode2_cmd.h"

#include <carvisk/protocol_constants.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "common/error.h"

namespace carvisk {
namespace {

using Sector = CSpecialMode2Cmd::Sector;

// Records the blocks written and the sector reads and writes passed down.
class RecordingHostIo final : public CSdHostIo {
public:
    struct Transfer {
        bool write;
        std::uint32_t lba, count;
    };
    std::vector<std::pair<std::uint32_t, Sector>> blocks;
    std::vector<Transfer> transfers;

    void WriteBlock(std::uint32_t address, const void* block) override {
        // Copied because the blocks are compared after the call has returned. The pointer must
        // cover one whole Sector.
        Sector s;
        std::memcpy(s.data(), block, s.size());
        blocks.emplace_back(address, s);
    }
    void WriteSectors(std::uint32_t lba, std::uint32_t count, const void*) override {
        transfers.push_back({true, lba, count});
    }
    void ReadSectors(std::uint32_t lba, std::uint32_t count, void*) override {
        transfers.push_back({false, lba, count});
    }

    void IdentifyCard(const CardSetting&) override {}
    std::uint32_t GetCapacity() override { return 0; }
};

// io is declared before cmd, so it is initialised first and cmd can take ownership of it. With the
// two members swapped, cmd would be given an uninitialised pointer.
struct Fixture {
    RecordingHostIo* io;
    CSpecialMode2Cmd cmd;
    explicit Fixture(const std::wstring& key) : io(new RecordingHostIo), cmd(std::unique_ptr<CSdHostIo>(io), key) {}
};

// The sector built independently from the layout: key forwards/backwards at 0 and 248, the mode byte,
// the markers.
Sector Expected(const std::string& key, bool enter, bool modeMarker) {
    Sector s{};
    std::array<std::uint8_t, 8> k{};
    std::memcpy(k.data(), key.data(), std::min<std::size_t>(key.size(), 8));
    for (int i = 0; i < 8; ++i) {
        // For ABCDEFGH, entering puts H at 7 and 248, while leaving reads the key backwards and
        // puts H at 0 and 255.
        s[i] = enter ? k[i] : k[7 - i];
        s[255 - i] = enter ? k[i] : k[7 - i];
    }
    s[256] = 2;
    // The markers fill 257 to 263, 268 to 271 and 504 to 511. The gaps stay zero from s{}, so a
    // stray byte there fails the comparison.
    std::memcpy(&s[257], protocol::kCommandMarker1.data(), 7);
    if (modeMarker) std::memcpy(&s[268], protocol::kModeMarker.data(), 4);
    std::memcpy(&s[504], protocol::kCommandMarker2.data(), 8);
    return s;
}

TEST(CSpecialMode2Cmd, EnterAndLeaveWriteCommandSectorsToBlockZero) {
    struct Case {
        std::uint8_t mode;
        bool marker;
    };
    for (const Case& c : {Case{2, false}, Case{3, true}}) {
        Fixture f(L"ABCDEFGHIJ");  // only the first 8 bytes count
        f.cmd.EnterSpecialMode(c.mode);
        f.cmd.LeaveSpecialMode();
        // One enter and one leave make three writes: the entering sector twice, then the leaving
        // one, which carries no mode marker even for mode 3. The assertion also guards the
        // indexing below.
        ASSERT_EQ(f.io->blocks.size(), 3u);
        for (const auto& [address, sector] : f.io->blocks) EXPECT_EQ(address, 0u);
        EXPECT_EQ(f.io->blocks[0].second, Expected("ABCDEFGH", true, c.marker)) << int(c.mode);
        EXPECT_EQ(f.io->blocks[1].second, Expected("ABCDEFGH", true, c.marker)) << int(c.mode);
        EXPECT_EQ(f.io->blocks[2].second, Expected("ABCDEFGH", false, false)) << int(c.mode);
        // First key byte at 0 and 255 when entering, at 7 and 248 when leaving.
        EXPECT_EQ(f.io->blocks[0].second[0], 'A');
        EXPECT_EQ(f.io->blocks[0].second[255], 'A');
        EXPECT_EQ(f.io->blocks[2].second[7], 'A');
        EXPECT_EQ(f.io->blocks[2].second[248], 'A');
        // Leaving does not reset Mode(); it still reports the mode last entered.
        EXPECT_EQ(f.cmd.Mode(), c.mode);
    }
}

TEST(CSpecialMode2Cmd, ShortOrEmptyKeyIsZeroPadded) {
    for (const char* key : {"", "KEY"}) {
        const std::wstring wide(key, key + std::strlen(key));
        EXPECT_EQ(CSpecialMode2Cmd::BuildEnterSector(wide, 2), Expected(key, true, false)) << key;
        // For KEY the padding comes first when leaving: five zeros, then Y, E, K at 5 to 7.
        EXPECT_EQ(CSpecialMode2Cmd::BuildExitSector(wide), Expected(key, false, false)) << key;
    }
}

TEST(CSpecialMode2Cmd, LengthChecksNameSizeFileAndLine) {
    struct Case {
        std::uint32_t length;
        const char* pattern;  // empty: forwarded
        std::uint32_t sectors;
    };
    // 511 and 0 fail the minimum, 513 passes it but is no multiple of 512, and 1024 is forwarded
    // as 1024 / 512 = 2 sectors.
    const Case cases[] = {
        {511, R"(\[Error\] : Buffer size < 512 at .*special_mode2_cmd\.cpp, Line = [1-9][0-9]*)", 0},
        {0, R"(\[Error\] : Buffer size < 512 at .*special_mode2_cmd\.cpp, Line = [1-9][0-9]*)", 0},
        {513, R"(\[Error\] : Buffer size\( 513 \) != N \* 512, at .*special_mode2_cmd\.cpp, Line = [1-9][0-9]*)", 0},
        {1024, "", 2},
        {512, "", 1},
    };
    std::vector<std::uint8_t> buffer(1024);
    for (bool write : {false, true}) {
        for (const Case& c : cases) {
            Fixture f(L"K");
            try {
                if (write) {
                    f.cmd.WriteSectors(9, buffer.data(), c.length);
                } else {
                    f.cmd.ReadSectors(9, buffer.data(), c.length);
                }
                // Reached when the call returned normally, so a non-empty pattern here means that
                // an expected error did not come.
                ASSERT_EQ(std::string(c.pattern), "") << c.length;
                ASSERT_EQ(f.io->transfers.size(), 1u);
                EXPECT_EQ(f.io->transfers[0].write, write);
                EXPECT_EQ(f.io->transfers[0].lba, 9u);
                EXPECT_EQ(f.io->transfers[0].count, c.sectors);
            } catch (const CError& e) {
                ASSERT_NE(std::string(c.pattern), "") << c.length;
                EXPECT_EQ(e.GetCodes(), 0xB000u);
                const std::string message = platform::Utf16ToSystemText(e.Message());
                EXPECT_TRUE(std::regex_match(message, std::regex(c.pattern))) << message;
                // The length is refused before anything is passed down to the host I/O.
                EXPECT_TRUE(f.io->transfers.empty());
            }
        }
    }
}

TEST(CSpecialMode2Cmd, VolumeLockIsIgnoredWithoutAnOrdinaryReader) {
    Fixture f(L"K");
    EXPECT_FALSE(f.cmd.IsOrdinaryReader());
    f.cmd.SetVolumeLock(false);
    f.cmd.SetVolumeLock(true);
    EXPECT_TRUE(f.io->blocks.empty());
    EXPECT_TRUE(f.io->transfers.empty());
}

}  // namespace
}  // namespace carvisk
