// The vendor reader's command catalogue: one function per command, each returning the filled
// record (LUN 0). Multi-byte fields are big-endian except the SD command argument, which the reader
// takes least significant byte first.
#pragma once

#include <cstdint>

#include "library/transport/sd_host_io.h"
#include "library/transport/vr22k_cbw.h"

namespace carvisk::vr22k {

inline constexpr std::uint32_t kSectorSize = 512;
inline constexpr std::uint32_t kDetailRecordSize = 18;
inline constexpr std::uint32_t kRegisterBlockSize = 1024;
inline constexpr std::uint8_t kAppCommand = 0x40;  // bit 6 of an SD command index

enum class LoginMode : std::uint8_t { VendorLogin = 0, IdentifyAndRegisters = 1, Identify = 2 };

// F8 35's response code for an SD command index (the whole 8-bit value: application commands
// fall to the last row).
std::uint8_t ResponseCode(std::uint8_t command);

CVr22kCbw Download(std::uint16_t sectorCount);                                                        // F8 06
CVr22kCbw Login(LoginMode mode, std::uint8_t loginValue, const CardSetting& setting);                 // F8 0B
CVr22kCbw ControllerType(std::uint8_t selector);                                                      // F8 17 / F8 37
CVr22kCbw MeasureClock(std::uint32_t clockAddress);                                                   // F8 28
CVr22kCbw VendorRead(std::uint32_t length);                                                           // F8 31
CVr22kCbw VendorWrite(std::uint32_t length);                                                          // F8 32
CVr22kCbw VendorQuery(std::uint32_t address, std::uint16_t value, bool bit1Switch, bool bit0Switch);  // F8 33
// F8 34: count x 512 bytes; a count of 256 travels as 0 in its 8-bit field.
CVr22kCbw MultiBlock(bool in, std::uint8_t command, std::uint32_t argument, std::uint32_t blockCount, bool option);
CVr22kCbw Command(std::uint8_t command, std::uint32_t argument);                                        // F8 35
CVr22kCbw DataBlock(bool in, std::uint8_t command, std::uint32_t argument, std::uint16_t blockLength);  // F8 36
CVr22kCbw DetailError();                                                                                // F9 02
CVr22kCbw ClockResult();                                                                                // F9 03
CVr22kCbw Sectors(bool in, std::uint32_t lba, std::uint32_t count);                                     // FA 00 / FA 01
CVr22kCbw Response(std::uint8_t length);                                                                // FA 02
CVr22kCbw Registers();                                                                                  // FA 05

}  // namespace carvisk::vr22k
