/*
 * Builds the command sectors that switch a card into and out of special mode and writes them to
 * block 0 through a CSdHostIo, which also carries ordinary sector transfers. Entering stores the
 * mode, and leaving builds its first sector from that stored value, so EnterSpecialMode has to
 * come first.
 */
#include "library/transport/special_mode2_cmd.h"

#include <carvisk/protocol_constants.h>

#include <algorithm>

#include "common/error.h"
#include "library/transport/normal_reader_io.h"
#include "platform/platform.h"

namespace carvisk {

namespace {

using Key = std::array<std::uint8_t, 8>;

// The first 8 bytes of the key in the system's narrow text, zero padded.
Key KeyBytes(const std::wstring& entryKey) {
    Key key{};
    const std::string narrow = platform::Utf16ToSystemText(entryKey);
    // The limit counts bytes after conversion, so a character that takes several bytes uses up
    // several of the eight places.
    std::copy_n(narrow.begin(), std::min<std::size_t>(narrow.size(), key.size()), key.begin());
    return key;
}

// Key "ABCDEFGH" gives an enter sector with ABCDEFGH at 0 and HGFEDCBA at 248; the exit sector
// swaps the two. Bytes not set here stay zero.
CSpecialMode2Cmd::Sector BuildSector(const Key& key, bool enter, std::uint8_t mode) {
    CSpecialMode2Cmd::Sector sector{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const std::uint8_t forward = key[i];
        const std::uint8_t reverse = key[key.size() - 1 - i];
        sector[i] = enter ? forward : reverse;
        sector[248 + i] = enter ? reverse : forward;
    }
    sector[256] = 2;
    std::copy(protocol::kCommandMarker1.begin(), protocol::kCommandMarker1.end(), sector.begin() + 257);
    if (enter && mode == 3) std::copy(protocol::kModeMarker.begin(), protocol::kModeMarker.end(), sector.begin() + 268);
    std::copy(protocol::kCommandMarker2.begin(), protocol::kCommandMarker2.end(), sector.begin() + 504);
    return sector;
}

}  // namespace

CSpecialMode2Cmd::CSpecialMode2Cmd(CUsbDrive* drive, std::wstring entryKey)
    : hostIo_(std::make_unique<CNormalReaderIo>(drive)), drive_(drive), entryKey_(std::move(entryKey)) {}

// No drive is given here, so SetVolumeLock does nothing on such an object.
CSpecialMode2Cmd::CSpecialMode2Cmd(std::unique_ptr<CSdHostIo> hostIo, std::wstring entryKey)
    : hostIo_(std::move(hostIo)), entryKey_(std::move(entryKey)) {}

CSpecialMode2Cmd::Sector CSpecialMode2Cmd::BuildEnterSector(const std::wstring& entryKey, std::uint8_t mode) {
    return BuildSector(KeyBytes(entryKey), true, mode);
}

CSpecialMode2Cmd::Sector CSpecialMode2Cmd::BuildExitSector(const std::wstring& entryKey) {
    return BuildSector(KeyBytes(entryKey), false, 0);
}

// Needs a full sector to read. Enter and exit sectors both pass, since each mirrors its key, and
// the mode marker is not looked at.
bool CSpecialMode2Cmd::IsCommandSector(const std::uint8_t* sector) {
    if (sector[256] != 2 ||
        !std::equal(protocol::kCommandMarker1.begin(), protocol::kCommandMarker1.end(), sector + 257) ||
        !std::equal(protocol::kCommandMarker2.begin(), protocol::kCommandMarker2.end(), sector + 504)) {
        return false;
    }
    // The key runs forward at one end and backward at the other.
    for (std::size_t i = 0; i < 8; ++i) {
        if (sector[248 + i] != sector[7 - i]) return false;
    }
    return true;
}

void CSpecialMode2Cmd::EnterSpecialMode(std::uint8_t mode) {
    // Stored before the write, so that leaving after a failed entry still uses the right mode.
    mode_ = mode;
    const Sector sector = BuildEnterSector(entryKey_, mode_);
    hostIo_->WriteBlock(0, sector.data());
}

void CSpecialMode2Cmd::LeaveSpecialMode() {
    const Sector enter = BuildEnterSector(entryKey_, mode_);
    // The enter sector goes out again before the exit sector; if this write throws, the exit
    // sector is not sent.
    hostIo_->WriteBlock(0, enter.data());
    const Sector exit = BuildExitSector(entryKey_);
    hostIo_->WriteBlock(0, exit.data());
}

void CSpecialMode2Cmd::SetVolumeLock(bool locked) {
    if (drive_ != nullptr) drive_->SetLocked(locked);
}

void CSpecialMode2Cmd::ReadSectors(std::uint32_t lba, void* buffer, std::uint32_t length) {
    // A length of 0 or 100 stops here, 700 fails the next test, and 1536 becomes three sectors of
    // 512 bytes.
    if (length < kSectorSize) throw CBufferSizeError(__FILE__, __LINE__, kSectorSize);
    if (length % kSectorSize != 0) throw CSectorBufferSizeError(__FILE__, __LINE__, length);
    hostIo_->ReadSectors(lba, length / kSectorSize, buffer);
}

void CSpecialMode2Cmd::WriteSectors(std::uint32_t lba, const void* buffer, std::uint32_t length) {
    // Both checks come before the transfer, so a bad length writes nothing to the card.
    if (length < kSectorSize) throw CBufferSizeError(__FILE__, __LINE__, kSectorSize);
    if (length % kSectorSize != 0) throw CSectorBufferSizeError(__FILE__, __LINE__, length);
    hostIo_->WriteSectors(lba, length / kSectorSize, buffer);
}

}  // namespace carvisk
