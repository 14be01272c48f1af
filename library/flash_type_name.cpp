/*
 * Turns a flash ID into a type name in two steps: a lookup in the configuration file, then
 * endurance rules that can rewrite the result even when the lookup found nothing.
 */
#include "library/flash_type_name.h"

#include <carvisk/protocol_constants.h>

#include "common/error.h"
#include "common/ini_file.h"
#include "library/header_texts.h"
#include "common/error_codes.h"
#include "platform/platform.h"

namespace carvisk {

std::wstring AdjustFlashTypeName(std::wstring name, std::uint8_t flashType, std::uint32_t peCycle,
                                 std::uint8_t makerCode) {
    if (flashType == 1 && peCycle >= 20000) {
        // Everything from "MLC" on is dropped, not just the three letters: "X MLC 16" from maker
        // 0x45 becomes "X sMLC". Other makers keep the name whole.
        const std::size_t at = name.find(L"MLC");
        if (at != std::wstring::npos) {
            if (makerCode == 0x45) name = name.substr(0, at) + L"sMLC";
            if (makerCode == 0x98) name = name.substr(0, at) + L"pSLC";
        }
        // Returning here keeps an empty name empty, before the "Unknown" fallback below.
        return name;
    }
    if (flashType == 2 && peCycle >= 30000) name += L" sTLC";
    return name.empty() ? L"Unknown" : name;
}

std::wstring FlashTypeName(platform::FileService& files, const std::uint8_t* flashId, std::uint8_t flashType,
                           std::uint32_t peCycle, const std::wstring& configPath) {
    // Tested outside the try, because the handler below would swallow this CError and hide the
    // missing file.
    if (!files.Exists(configPath)) throw CError(error_text::kConfigNotFound);
    std::wstring name;
    try {
        CIniFile ini(files, protocol::kScrambleSeed, configPath, false);
        name = ini.GetString(L"Flash Type Name", FlashIdKeyText(flashId), L"");
    } catch (const CError&) {
        name.clear();
    }
    return AdjustFlashTypeName(std::move(name), flashType, peCycle, flashId[0]);
}

}  // namespace carvisk
