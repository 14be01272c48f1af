/*
 * Builds the MP and library version strings from values the caller supplies, and converts a CSD
 * register to MiB, the unit in which the MP prefix is chosen.
 */
#include "library/version_texts.h"

#include <algorithm>
#include <iterator>

#include "library/registers/csd.h"
#include "platform/platform.h"

namespace carvisk {

namespace {

// Flash parts that belong to the 4730 family whatever the card's size.
bool IsFamily4730FlashId(const std::wstring& key) {
    static const wchar_t* const kIds[] = {L"45 de 94 93 76 51", L"45 3a 94 93 76 51", L"45 3c 95 93 7a 51",
                                          L"45 3e 96 93 7e 51", L"45 3a 95 93 7a 51", L"45 3c 96 93 7e 51"};
    return std::any_of(std::begin(kIds), std::end(kIds), [&](const wchar_t* id) { return key == id; });
}

}  // namespace

std::string MpVersionText(const MpVersionInputs& in) {
    // Size decides first: 2048 MiB still gives 4710, 2049 gives 4730. A 4731 name then overrides
    // it, but a 4730 name does so only for vendor 7 or a listed flash id.
    const char* bySize = in.capacityMiB <= 2048 ? "4710." : "4730.";
    std::string prefix = bySize;
    if (in.hwVersion.find(L"4730") != std::wstring::npos) {
        if (in.vendorId == 7 || IsFamily4730FlashId(in.flashIdKey)) prefix = "4730.";
    } else if (in.hwVersion.find(L"4731") != std::wstring::npos) {
        prefix = "4731.";
    }
    const std::int32_t vendor = in.vendorId == 0xFFFE ? 0 : in.vendorId;
    return prefix + std::to_string(vendor) + "." + std::to_string(in.major) + "." + std::to_string(in.minor);
}

std::uint64_t CsdCapacityMiB(const std::uint8_t* csdBytes) {
    const auto csd = CreateCsd(false, csdBytes);
    // Dividing by 512 and then 2048 is dividing by 1048576, so a part of a MiB is dropped.
    return csd->Capacity() / 512 / 2048;
}

std::string LibraryVersionText(bool useExternalName, const std::wstring& externalName, std::uint8_t smartVersion) {
    if (useExternalName) return platform::Utf16ToSystemText(externalName);
    return "4730." + std::to_string(smartVersion) + ".0.0.220";
}

}  // namespace carvisk
