#include "common/text_to_int.h"

#include "common/error.h"
#include "common/error_codes.h"
#include "common/ini_integer.h"

namespace carvisk {

std::int32_t TextToInt(const std::wstring& text) {
    // The stray blank in "[ Error]" is part of the message as the tool has always shown it.
    if (text.empty()) throw CError(error_text::kEmptyInteger);
    const std::optional<std::int32_t> value = ReadIniInteger(text);
    if (!value) throw CError(error_text::kNotInteger + text + error_text::kNotIntegerEnd);
    return *value;
}

}  // namespace carvisk
