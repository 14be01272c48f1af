/*
 * Checks how the 16 raw bytes of a CSD register become a decoder object and then a capacity.
 * CreateCsd picks the class from the card kind and the top two bits of byte 0, and the capacity
 * cases then go through the base interface alone.
 */
#include <gtest/gtest.h>

#include <array>

#include "library/registers/csd.h"

namespace carvisk {
namespace {

using Raw = std::array<std::uint8_t, 16>;

TEST(CreateCsd, ChoosesTheDecoderByStructureAndCardKind) {
    // 0x7F shifted right by 6 gives 1, the same as 0x40, so the low six bits must not affect the
    // choice.
    for (std::uint8_t first : {0x00, 0x40, 0x80, 0xC0, 0x7F}) {
        Raw raw{};
        raw[0] = first;
        const auto sd = CreateCsd(false, raw.data());
        EXPECT_EQ(dynamic_cast<CSdCSDV20*>(sd.get()) != nullptr, (first >> 6) == 1) << int{first};
        EXPECT_NE(dynamic_cast<CSdCSD*>(sd.get()), nullptr);
        const auto mmc = CreateCsd(true, raw.data());
        EXPECT_NE(dynamic_cast<CMmcCSD*>(mmc.get()), nullptr) << int{first};
        EXPECT_EQ(mmc->Raw(), raw);
    }
}

TEST(CreateCsd, CapacityInBytes) {
    struct Case {
        const char* what;
        bool mmc;
        Raw raw;
        std::uint64_t capacity;
        std::uint32_t blockLength;
    };
    // Bytes not listed are zero. In the noise case every capacity field is 0 and the bits around
    // them are 1, which leaves (0 + 1) x 4 x 512 = 2048 bytes.
    const Case cases[] = {
        // SD 2.0, C_SIZE 0x3B37: 15160 x 512 KiB.
        {"SD 2.0", false, {0x40, 0, 0, 0, 0, 0x09, 0, 0x00, 0x3B, 0x37}, 7948206080ull, 512},
        // SD 1.0, READ_BL_LEN 9, C_SIZE 3871, C_SIZE_MULT 7: 3872 x 512 x 512.
        {"SD 1.0", false, {0x00, 0, 0, 0, 0, 0x09, 0x03, 0xC7, 0xC0, 0x03, 0x80}, 1015021568ull, 512},
        {"MMC", true, {0x80, 0, 0, 0, 0, 0x09, 0x03, 0xC7, 0xC0, 0x03, 0x80}, 1015021568ull, 512},
        // Largest SD 1.0 value, READ_BL_LEN 11: exactly 4 GiB, not wrapped to 0.
        {"SD 1.0 4 GiB", false, {0x00, 0, 0, 0, 0, 0x0B, 0x03, 0xFF, 0xC0, 0x03, 0x80}, 4294967296ull, 2048},
        // Bits outside the fields do not leak in.
        {"SD 1.0 noise", false, {0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xF9, 0xFC, 0x00, 0x3F, 0xFC, 0x7F, 0xFF}, 2048ull, 512},
        {"SD 2.0 max", false, {0x40, 0, 0, 0, 0, 0x09, 0, 0x3F, 0xFF, 0xFF}, 4194304ull * 512 * 1024, 512},
    };
    for (const Case& c : cases) {
        const auto csd = CreateCsd(c.mmc, c.raw.data());
        EXPECT_EQ(csd->Capacity(), c.capacity) << c.what;
        EXPECT_EQ(csd->ReadBlockLength(), c.blockLength) << c.what;
    }
}

}  // namespace
}  // namespace carvisk
