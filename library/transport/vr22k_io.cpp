/*
 * Implements the host's card operations by building records from the command catalogue and handing
 * them to Send, whose failures arrive as CError. Values too large for their field are refused
 * before anything is sent. Many operations then rewrap errors with their own code and a prefix,
 * while most of these let the USB transaction code through unchanged so that callers can still
 * recognise it. Card capacity comes from the register block, not from a command of its own.
 */
#include "library/transport/vr22k_io.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/error_codes.h"
#include "library/registers/csd.h"
#include "library/transport/vr22k_commands.h"
#include "library/transport/vr22k_errors.h"

namespace carvisk {
namespace {

// The SD single-block write command, CMD24.
constexpr std::uint8_t kWriteBlock = 24;
// Equals 8388607; one sector more would be exactly 2^32 bytes and wrap to a transfer length of 0.
constexpr std::uint32_t kMaxSectorsPerCommand = 0xFFFFFFFFu / vr22k::kSectorSize;
// The download record holds its sector count in 16 bits.
constexpr std::uint32_t kMaxDownloadSectors = 0xFFFF;

// Replaces the inner error's code and keeps its message behind the prefix.
CError Prefixed(std::int32_t code, const wchar_t* prefix, const CError& inner) {
    return CError(code, prefix + inner.Message());
}

// A sector count whose byte length does not fit the 32-bit transfer length would wrap into a short
// transfer over the caller's buffer.
void CheckSectorCount(std::uint32_t count) {
    // Zero is refused too, as a command without data is not a sector transfer.
    if (count == 0 || count > kMaxSectorsPerCommand) {
        throw CError(error_code::kCommandTooLarge,
                     L"[Error] : Sector count " + std::to_wstring(count) + L" cannot be sent in one command.");
    }
}

// The block length travels in 16 bits; a longer one would move a different amount than asked.
void CheckBlockLength(std::uint32_t blockLength) {
    // Without this, 65536 would be cast to 0 by the callers.
    if (blockLength > 0xFFFF) {
        throw CError(error_code::kCommandTooLarge,
                     L"[Error] : Block length " + std::to_wstring(blockLength) + L" > 65535.");
    }
}

}  // namespace

void CVr22kIo::SendCommand(std::uint8_t command, std::uint32_t argument) {
    Send(vr22k::Command(command, argument), nullptr);
}

void CVr22kIo::SendCommandGetResponse(std::uint8_t command, std::uint32_t argument, std::uint32_t responseLength,
                                      void* response) {
    // The response length travels in one byte; refused before the card gets the command.
    if (responseLength > 0xFF)
        throw CError(error_code::kCommandTooLarge,
                     L"[Error] : Response length " + std::to_wstring(responseLength) + L" > 255.");
    // The command must come first, as the response record only collects what the card answered to
    // it.
    SendCommand(command, argument);
    std::vector<std::uint8_t> received(responseLength);
    Send(vr22k::Response(static_cast<std::uint8_t>(responseLength)), received.data());
    auto* out = static_cast<std::uint8_t*>(response);
    // The reader's byte order is reversed for the caller: A B C D arrives as D C B A. The caller's
    // buffer needs responseLength bytes and is written only after both transfers succeeded.
    std::reverse_copy(received.begin(), received.end(), out);
}

void CVr22kIo::ReadDataBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockLength, void* data) {
    CheckBlockLength(blockLength);
    Send(vr22k::DataBlock(true, command, argument, static_cast<std::uint16_t>(blockLength)), data);
}

void CVr22kIo::WriteDataBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockLength,
                              const void* data) {
    CheckBlockLength(blockLength);
    // Send takes one pointer type for both directions; the record is marked as data out, so the
    // buffer is only a source.
    Send(vr22k::DataBlock(false, command, argument, static_cast<std::uint16_t>(blockLength)), const_cast<void*>(data));
}

void CVr22kIo::ReadMultiBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockCount, void* data,
                              bool option) {
    CheckSectorCount(blockCount);
    Send(vr22k::MultiBlock(true, command, argument, blockCount, option), data);
}

void CVr22kIo::WriteMultiBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockCount, const void* data,
                               bool option) {
    CheckSectorCount(blockCount);
    Send(vr22k::MultiBlock(false, command, argument, blockCount, option), const_cast<void*>(data));
}

void CVr22kIo::Login(std::uint8_t mode, std::uint8_t value, const CardSetting& setting) {
    Send(vr22k::Login(static_cast<vr22k::LoginMode>(mode), value, setting), nullptr);
}

void CVr22kIo::IdentifyCard(const CardSetting& setting) {
    try {
        Login(static_cast<std::uint8_t>(vr22k::LoginMode::Identify), 0, setting);
    } catch (const CError& error) {
        // This code passes unchanged, so a failed transfer is not mistaken for a card that refused
        // identification.
        if (error.Is(vr22k::code::kUsbTransaction)) throw;
        if (error.Is(vr22k::code::kOverCurrent))
            throw CError(vr22k::code::kOverCurrent, L"[Error] : Card over current.");
        // Other failures keep the reader's text: no response to command 8 gives "[Identify Card] :
        // CMD8 no response.".
        throw Prefixed(vr22k::code::kIdentifyCard, L"[Identify Card] : ", error);
    }
}

void CVr22kIo::LoginVendorMode(const CardSetting& setting, std::uint32_t value) {
    try {
        // Only the low byte of the value is sent: 0x1FF goes out as 0xFF.
        Login(static_cast<std::uint8_t>(vr22k::LoginMode::VendorLogin), static_cast<std::uint8_t>(value), setting);
    } catch (const CError& error) {
        if (error.Is(vr22k::code::kUsbTransaction)) throw;
        if (error.Is(vr22k::code::kOverCurrent))
            throw CError(vr22k::code::kOverCurrent, L"[Error] : Card over current.");
        throw Prefixed(vr22k::code::kLoginVendorMode, L"[Login Vendor Mode] : ", error);
    }
}

void CVr22kIo::LoginVendorModeByte(const CardSetting& setting, std::uint8_t value) { LoginVendorMode(setting, value); }

// Identifies first, then reads the registers. The second step stands outside the try block, so its
// failure keeps the register code and is not reported as an identification error.
void CVr22kIo::IdentifyCardGetRegisters(const CardSetting& setting, void* registers) {
    try {
        Login(static_cast<std::uint8_t>(vr22k::LoginMode::IdentifyAndRegisters), 0, setting);
    } catch (const CError& error) {
        if (error.Is(vr22k::code::kUsbTransaction)) throw;
        if (error.Is(vr22k::code::kOverCurrent))
            throw CError(vr22k::code::kOverCurrent, L"[Error] : Card over current.");
        throw Prefixed(vr22k::code::kIdentifyCard, L"[Identify Card] : ", error);
    }
    GetCardRegisters(registers);
}

void CVr22kIo::GetCardRegisters(void* registers) {
    // The reader sends 1024 bytes, but the caller gets only the first kRegisterCopyBytes. The
    // local block spares callers from providing room for the whole transfer.
    std::vector<std::uint8_t> block(vr22k::kRegisterBlockSize);
    try {
        Send(vr22k::Registers(), block.data());
    } catch (const CError&) {
        // Replaces every CError, the USB transaction error included, so callers cannot tell the
        // causes apart here.
        throw CError(vr22k::code::kGetCardRegisters, L"[Error] : Get card registers.");
    }
    // Reached only after a good transfer; on failure the caller's buffer is untouched.
    std::memcpy(registers, block.data(), kRegisterCopyBytes);
}

void CVr22kIo::WriteSectors(std::uint32_t lba, std::uint32_t count, const void* data) {
    try {
        // Checked inside the try block, so a bad count also leaves with the write sector code and
        // prefix. The buffer must hold count times 512 bytes.
        CheckSectorCount(count);
        Send(vr22k::Sectors(false, lba, count), const_cast<void*>(data));
    } catch (const CError& error) {
        if (error.Is(vr22k::code::kUsbTransaction)) throw;
        throw Prefixed(vr22k::code::kWriteSector, L"[Write sector] : ", error);
    }
}

void CVr22kIo::ReadSectors(std::uint32_t lba, std::uint32_t count, void* data) {
    try {
        // A refused count leaves as a read sector error, its own code replaced.
        CheckSectorCount(count);
        Send(vr22k::Sectors(true, lba, count), data);
    } catch (const CError& error) {
        if (error.Is(vr22k::code::kUsbTransaction)) throw;
        throw Prefixed(vr22k::code::kReadSector, L"[Read Sector] : ", error);
    }
}

// The length is in bytes and is not checked; the buffer must hold all of it.
void CVr22kIo::VendorRead(void* data, std::uint32_t length) { Send(vr22k::VendorRead(length), data); }

void CVr22kIo::VendorWrite(const void* data, std::uint32_t length) {
    Send(vr22k::VendorWrite(length), const_cast<void*>(data));
}

void CVr22kIo::WriteBlock(std::uint32_t address, const void* block) {
    WriteDataBlock(kWriteBlock, address, vr22k::kSectorSize, block);
}

// Overwrites all four words with one answer byte each; when the transfer fails, the setting keeps
// its old values.
void CVr22kIo::GetControllerType(CardSetting& setting, std::uint8_t selector) {
    std::uint8_t answer[4] = {};
    Send(vr22k::ControllerType(selector), answer);
    setting.word0 = answer[0];
    setting.word1 = answer[1];
    setting.word2 = answer[2];
    setting.word3 = answer[3];
}

void CVr22kIo::DownloadFile(const std::wstring& path) {
    // Without a file service nothing can be opened, so this reports the same error as a file that
    // will not open.
    if (!files_) throw COpenFileError(path);
    std::unique_ptr<platform::File> file;
    std::uint64_t size = 0;
    if (files_->Open(path, platform::kAccessRead, platform::Disposition::OpenExisting, platform::kFlagsNormal,
                     platform::kShareRead, file) != platform::Status::Ok ||
        file->Size(size) != platform::Status::Ok) {
        throw COpenFileError(path);
    }
    // Rounds up to whole sectors: 1024 bytes give 2, 1025 give 3. An empty file gives 0 and is
    // refused below.
    const std::uint64_t sectors = (size + vr22k::kSectorSize - 1) / vr22k::kSectorSize;
    if (sectors == 0 || sectors > kMaxDownloadSectors) {
        throw CError(error_code::kDownloadTooLarge, L"[Error] : File " + path + L" does not fit one download.");
    }
    // The reader takes whole sectors; the tail of the last one is zero.
    std::vector<std::uint8_t> bytes(sectors * vr22k::kSectorSize, 0);
    std::uint32_t done = 0;
    // The sector limit keeps the size below 32 MiB, so the cast loses nothing. A short read is an
    // error, or the missing part would be sent as zeros.
    if (file->Read(bytes.data(), static_cast<std::uint32_t>(size), done) != platform::Status::Ok || done != size) {
        throw CError(error_text::kCannotReadFile + path + L".");
    }
    Send(vr22k::Download(static_cast<std::uint16_t>(sectors)), bytes.data());
}

void CVr22kIo::DownloadResource(const std::wstring& name) {
    // This library carries no reader firmware resources.
    throw CError(error_code::kNoResource, L"[Error] : No resource " + name + L" in this library.");
}

// Takes two commands in fixed order: the first runs the measurement and the second collects its
// result. A failure of either gets the same code and prefix, the USB transaction error included.
std::uint16_t CVr22kIo::MeasureCardSystemClock(std::uint8_t addressHigh, std::uint8_t addressMiddle,
                                               std::uint8_t addressLow) {
    try {
        // The record moves a full sector in, so it needs a real buffer even though the bytes are
        // dropped.
        std::vector<std::uint8_t> scratch(vr22k::kSectorSize);
        // Joins the address bytes high to low: 1, 2, 3 become 0x010203.
        Send(vr22k::MeasureClock(std::uint32_t{addressHigh} << 16 | std::uint32_t{addressMiddle} << 8 | addressLow),
             scratch.data());
        std::uint8_t result[2] = {};
        Send(vr22k::ClockResult(), result);
        // The high byte comes first: 0x12, 0x34 give 0x1234.
        return static_cast<std::uint16_t>(result[0] << 8 | result[1]);
    } catch (const CError& error) {
        throw Prefixed(vr22k::code::kMeasureClock, L"[Measure Card System Clock] : ", error);
    }
}

// Resets the pipes on the driver road; on the pass-through road it does nothing.
void CVr22kIo::ResetDevice() { device_->ResetDevice(); }

std::uint16_t CVr22kIo::VendorQuery(std::uint32_t address, std::uint16_t value, bool bit1Switch, bool bit0Switch) {
    try {
        std::uint8_t answer[4] = {};
        Send(vr22k::VendorQuery(address, value, bit1Switch, bit0Switch), answer);
        // Uses the first two of the four answer bytes, high byte first: 1, 2 give 258.
        return static_cast<std::uint16_t>(answer[0] * 256 + answer[1]);
    } catch (const CError& error) {
        throw Prefixed(vr22k::code::kWriteSector, L"[Write sector] : ", error);
    }
}

// Expects the start of a register image as GetCardRegisters fills it, since the CSD is found by
// its offset. The shift turns bytes into 512-byte sectors: 1073741824 bytes give 2097152.
std::uint32_t CVr22kIo::CapacityFromRegisters(const std::uint8_t* registers) {
    const auto csd = CreateCsd(false, registers + kCsdOffset);
    return static_cast<std::uint32_t>(csd->Capacity() >> 9);
}

// Reads the registers anew on each call and caches nothing, so a failed read leaves as the
// register error.
std::uint32_t CVr22kIo::GetCapacity() {
    std::vector<std::uint8_t> registers(kRegisterCopyBytes);
    GetCardRegisters(registers.data());
    return CapacityFromRegisters(registers.data());
}

}  // namespace carvisk
