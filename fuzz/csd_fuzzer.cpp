// libFuzzer target: any 16 bytes as a CSD register copy, through every decoder. The first input
// byte's low bit picks what CreateCsd is told (MMC or SD); the next 16 bytes are the register.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "library/registers/csd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + carvisk::CCSD::kSize) return 0;
    const bool isMmc = (data[0] & 1) != 0;
    const std::uint8_t* raw = data + 1;

    const auto chosen = carvisk::CreateCsd(isMmc, raw);
    if (!chosen || std::memcmp(chosen->Raw().data(), raw, carvisk::CCSD::kSize) != 0) std::abort();
    const carvisk::CSdCSD sd(raw);
    const carvisk::CSdCSDV20 sdV20(raw);
    const carvisk::CMmcCSD mmc(raw);
    // A block length is a power of two or zero; a capacity never exceeds what 64 bits count.
    const carvisk::CCSD* const all[] = {chosen.get(), &sd, &sdV20, &mmc};
    for (const carvisk::CCSD* csd : all) {
        const std::uint32_t length = csd->ReadBlockLength();
        if ((length & (length - 1)) != 0) std::abort();
        (void)csd->Capacity();
    }
    return 0;
}
