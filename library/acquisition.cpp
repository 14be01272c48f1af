// One SMART acquisition with the session's settings: open the transport, build the command object
// and the reader, save sector 0, read the card, and decode the results into the reading. A failure
// after the card was sent a command sector puts sector 0 back over our own command sector, so the
// card's data is never left changed, and a card swapped in meanwhile is never written.
#include <functional>

#include "common/drive_info.h"
#include "common/error.h"
#include "common/error_codes.h"
#include "common/usb_drive.h"
#include "library/flash_type_name.h"
#include "library/header_texts.h"
#include "library/library_config.h"
#include "library/sector_zero_restore.h"
#include "library/session.h"
#include "library/smart/smart_info_reader.h"
#include "library/transport/special_mode2_cmd.h"
#include "platform/platform.h"

namespace carvisk {

namespace {

std::wstring Widen(const std::string& narrow) { return platform::SystemTextToUtf16(narrow); }

}  // namespace

void Session::OpenOrdinaryReader() {
    // The previous acquisition's handle and lock go first, so the refresh and the new open see the
    // volume free.
    if (transport_.drive) transport_.drive->Close();
    platform::VolumeService& volumes = backend_.Volumes();
    const std::wstring drive = Widen(state_.DiskName);
    transport_.driveInfo.SetName(drive);
    transport_.driveInfo.Refresh(volumes);
    // An empty reader, or a loop device with nothing behind it, answers every read with nothing: say
    // so, rather than report the first read as a failed transfer.
    if (transport_.driveInfo.MediumAbsent()) {
        throw CError(error_code::kNoMedium, error_text::kNoMedium + volumes.VolumePath(drive));
    }
    transport_.drive = std::make_unique<CUsbDrive>(volumes, volumes.VolumePath(drive), false);
    // Without the lock another program or reading could write the card at the same time; the
    // command sectors must never race with it.
    if (transport_.drive->LockMissing()) throw CError(error_code::kVolumeInUse, error_text::kVolumeInUse);
    // A write-protected card would refuse the first command sector: say so before anything is sent.
    if (transport_.drive->IsOpen() && transport_.drive->Handle()->WriteProtected()) {
        throw CError(error_code::kWriteProtected, error_text::kWriteProtected);
    }
}

void Session::ReleaseTransport() {
    // The reader before the command it points at, the command's host I/O before the device it points
    // into. Whatever type the previous acquisition had is let go: a vendor reader must not stay
    // claimed (its usb-storage detached) nor a volume locked while the other type reads, and a failed
    // open must not leave a reader pointing at a dropped command.
    transport_.reader.reset();
    transport_.command.reset();
    transport_.vendor.reset();
    if (transport_.drive) transport_.drive->Close();
}

void Session::OpenVendorReader(ReaderType type) {
    // The previous device is closed already (ReleaseTransport): a reader can be claimed only once.
    transport_.vendor = CVendorReaderLink::Open(backend_.Readers(), type, Widen(state_.DeviceName),
                                                [this] { return std::make_unique<CReaderPacing>(sleeper_); });
}

std::optional<ReaderType> Session::ChosenReaderType() const {
    ReaderType type = ReaderType::Ordinary;
    if (!ReaderTypeFromNumber(state_.ReaderType, type)) return std::nullopt;
    return type;
}

void Session::Acquire() {
    if (state_.SmartVersion < 2) throw CError(error_code::kUnsupportedVersion, error_text::kUnsupportedVersion);
    // An unknown type would open a drive and then talk to it as a vendor reader: refuse it early.
    const std::optional<ReaderType> type = ChosenReaderType();
    if (!type) throw CError(error_code::kUnsupportedReaderType, error_text::kUnsupportedReaderType);

    ReleaseTransport();
    if (IsVendorReader(*type)) {
        OpenVendorReader(*type);
        transport_.command = transport_.vendor->MakeCommand(state_.SmartEntry);
    } else {
        OpenOrdinaryReader();
        transport_.command = std::make_unique<CSpecialMode2Cmd>(transport_.drive.get(), state_.SmartEntry);
    }

    // The histograms handed out so far belong to the reading of the reader that is replaced here.
    state_.Reading.eraseHistogram.reset();
    state_.Reading.readHistogram.reset();
    transport_.reader =
        std::make_unique<CSmartInfoReader>(*transport_.command, backend_, state_.SmartEntry, Widen(state_.DiskName),
                                           &stopRequest_, state_.SmartVersion, sleeper_);

    CSpecialMode2Cmd& command = *transport_.command;
    // The backup becomes the session's only once it was read whole: a read that fails leaves none,
    // and no write-back can then put stale or partial bytes over sector 0.
    state_.SectorZeroBackup.clear();
    std::vector<std::uint8_t> sectorZero(512, 0);
    command.ReadSectors(0, sectorZero.data(), 512);
    state_.SectorZeroBackup = std::move(sectorZero);
    if (journal_ != nullptr) journal_->Save(state_.SectorZeroBackup);
    command.SetOwnershipCheck([&command, this] { return SectorZeroIsOurs(command, state_.SectorZeroBackup); });
    try {
        transport_.reader->Read(static_cast<std::uint8_t>(state_.FuncSel & 0xFFu));
        TakeResults(*transport_.reader);
    } catch (...) {
        // Nothing was sent to the card (a refused version, a write-protected volume): sector 0 is
        // as it was, and a write-back would be the only write of the whole acquisition.
        if (!transport_.reader->CardCommanded()) {
            if (journal_ != nullptr) journal_->Discard();
            throw;
        }
        // Sector 0 goes back only over this reading's own command sector, on the card the journal
        // recorded; its error (a failed write-back, another card in the reader) replaces the first
        // error, and keeps the journal.
        std::function<bool()> sameCard;
        if (journal_ != nullptr) sameCard = [this] { return journal_->SameCard(); };
        RestoreOwnSectorZero(command, state_.SectorZeroBackup, sameCard);
        if (journal_ != nullptr) journal_->Discard();
        throw;
    }
    if (journal_ != nullptr) journal_->Discard();
}

void Session::TakeResults(const CSmartInfoReader& reader) {
    SmartReading& reading = state_.Reading;
    // Header, counts, arrays, minimum and maximum first; a missing configuration then fails the flash
    // type name and leaves the previous texts and histograms in place.
    DecodeHeader(reader.Header(), reading);
    reading.eccUncorrectableCount = reader.Status2Count();
    reading.eraseCounts = reader.EraseCounts();
    reading.readCounts = reader.ReadCounts();
    reading.minEraseCount = reader.MinEraseCount();
    reading.maxEraseCount = reader.MaxEraseCount();
    const SmartHeaderFields& h = reading.header;
    reading.flashTypeName = FlashTypeName(backend_.Files(), h.FlashID.data(), h.FlashType, h.FlashPECycle,
                                          ConfigFilePath(backend_.Files(), state_));
    reading.eraseHistogram = reader.Answers().eraseHistogram;
    reading.readHistogram = reader.Answers().readHistogram;
    reading.flashIdText = FlashIdDisplayText(h.FlashID.data());
}

void Session::CloseDeviceHandle() {
    const std::optional<ReaderType> type = ChosenReaderType();
    if (type && IsVendorReader(*type)) {
        if (transport_.vendor) transport_.vendor->Close();
    } else if (transport_.drive) {
        transport_.drive->Close();
    }
}

std::uint64_t Session::MeasuredCapacityMiB() {
    // Headers older than version 2 carry no trustworthy CSD copy: the transport's measure counts.
    // A number no type has asks the vendor link too: 0 unless a link is open.
    if (ChosenReaderType() != ReaderType::Ordinary) {
        return transport_.vendor ? transport_.vendor->CapacityMiBOrZero() : 0;
    }
    return transport_.driveInfo.MediumSize() / 1024u / 1024u;
}

}  // namespace carvisk
