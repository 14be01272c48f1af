// Texts the library builds from header bytes: version names, the flash ID, CID values.
#pragma once

#include <cstdint>
#include <string>

namespace carvisk {

// Bytes as characters (each byte one code unit) up to the first zero byte, at most `size` of them.
std::wstring ZeroEndedText(const std::uint8_t* bytes, std::size_t size);

// Six flash ID bytes as "45 de 94 93 76 51": the key of the flash type name table.
std::wstring FlashIdKeyText(const std::uint8_t* flashId);
// Six flash ID bytes as "45 DE 94 93 76 51 ", upper case with a trailing space, for hosts.
std::string FlashIdDisplayText(const std::uint8_t* flashId);

// CID bytes 0 to 7 as characters, zero bytes skipped.
std::wstring CustomizedIdText(const std::uint8_t* cid);
// CID bytes 9 to 12, big-endian.
std::uint32_t CidSerialNumber(const std::uint8_t* cid);
// "March 2015" from CID bytes 13 and 14; months outside 1..12 read "month = N 2015".
std::wstring ManufacturingDateText(const std::uint8_t* cid);

}  // namespace carvisk
