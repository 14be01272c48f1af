/*
 * Formats raw flash ID and CID bytes as text or numbers, working on bare pointers without a length
 * except in ZeroEndedText. Callers must therefore supply six flash ID bytes, and a CID that
 * reaches at least byte 14 for the date.
 */
#include "library/header_texts.h"

namespace carvisk {

namespace {

// High nibble first; `digits` needs 16 entries and decides the letter case.
std::string HexPair(std::uint8_t byte, const char* digits) {
    return {digits[byte >> 4], digits[byte & 0x0F]};
}

}  // namespace

std::wstring ZeroEndedText(const std::uint8_t* bytes, std::size_t size) {
    std::wstring text;
    for (std::size_t i = 0; i < size && bytes[i] != 0; ++i) text.push_back(static_cast<wchar_t>(bytes[i]));
    return text;
}

std::wstring FlashIdKeyText(const std::uint8_t* flashId) {
    std::wstring text;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) text.push_back(L' ');
        for (char c : HexPair(flashId[i], "0123456789abcdef")) text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

std::string FlashIdDisplayText(const std::uint8_t* flashId) {
    std::string text;
    for (int i = 0; i < 6; ++i) text += HexPair(flashId[i], "0123456789ABCDEF") + " ";
    return text;
}

std::wstring CustomizedIdText(const std::uint8_t* cid) {
    std::wstring text;
    for (int i = 0; i < 8; ++i) {
        // A zero byte is skipped and does not end the text: 'A', 0, 'B' gives "AB".
        if (cid[i] != 0) text.push_back(static_cast<wchar_t>(cid[i]));
    }
    return text;
}

std::uint32_t CidSerialNumber(const std::uint8_t* cid) {
    // Each byte is widened before its shift, since a plain byte promotes to int and 0x80 << 24
    // would not fit there.
    return (std::uint32_t{cid[9]} << 24) | (std::uint32_t{cid[10]} << 16) | (std::uint32_t{cid[11]} << 8) | cid[12];
}

std::wstring ManufacturingDateText(const std::uint8_t* cid) {
    static const wchar_t* const kMonths[] = {L"January", L"February", L"March",     L"April",
                                             L"May",     L"June",     L"July",      L"August",
                                             L"September", L"October", L"November", L"December"};
    // The year offset spans two bytes: 0x01 and 0x83 give 2000 + 16 + 8 = 2024, and the low nibble
    // 3 is March.
    const int year = 2000 + cid[13] * 16 + (cid[14] >> 4);
    const int month = cid[14] & 0x0F;
    std::wstring text = (month >= 1 && month <= 12) ? std::wstring(kMonths[month - 1])
                                                    : L"month = " + std::to_wstring(month);
    return text + L" " + std::to_wstring(year);
}

}  // namespace carvisk
