// The read operation and the sector exchange.
#include "library/smart/smart_info_reader.h"

#include "common/error.h"
#include "library/smart/header_fields.h"
#include "library/smart/detail_decoders.h"
#include "library/smart_info_header.h"
#include "library/transport/special_mode2_cmd.h"
#include "platform/platform.h"

namespace carvisk {

namespace {
// A card that keeps answering "busy" is given about five seconds before the read fails.
constexpr int kMaxBusyPolls = 500;
constexpr std::uint32_t kBusyPollPauseMs = 10;
}  // namespace

CSmartInfoReader::CSmartInfoReader(CSpecialMode2Cmd* command, std::wstring entryKey, std::wstring driveName,
                                   const volatile std::uint8_t* stopFlag, std::uint8_t smartVersion)
    : entryKey_(std::move(entryKey)),
      command_(command),
      stopFlag_(stopFlag),
      driveName_(std::move(driveName)),
      smartVersion_(smartVersion) {}

CSmartInfoReader::~CSmartInfoReader() = default;

std::uint32_t CSmartInfoReader::MinEraseCount() const { return smart::MinValidEraseCount(eraseCounts_); }
std::uint32_t CSmartInfoReader::MaxEraseCount() const { return smart::MaxValidEraseCount(eraseCounts_); }

void CSmartInfoReader::Read(std::uint8_t flags) {
    auto& volumes = platform::CurrentBackend().Volumes();
    filePath_ = volumes.RootFolder(driveName_) + L"SmartFile4730.txt";
    command_->SetVolumeLock(false);
    platform::VolumeInformation info;
    if (volumes.GetVolumeInformation(driveName_, info) != platform::Status::Ok) {
        noFileSystem_ = true;
    } else if ((info.fileSystemFlags & platform::kFileReadOnlyVolume) != 0) {
        readOnly_ = true;
    }
    command_->SetVolumeLock(true);

    if (smartVersion_ == 2) {
        SectorExchange(flags);
    } else if (smartVersion_ == 3) {
        if (noFileSystem_) {
            SectorExchange(flags);
        } else if (readOnly_) {
            throw CError(error_code::kWriteProtected, L"Card Write Protected");
        } else {
            try {
                FileExchange(flags);
                DeleteExchangeFile();
            } catch (const CError&) {
                DeleteExchangeFile();
                if (answerSeen_) throw;
                SectorExchange(flags);
            }
        }
    } else {
        throw CError(L"Smart Version " + std::to_wstring(smartVersion_) + L" is not correct");
    }
}

void CSmartInfoReader::SectorExchange(std::uint8_t flags) {
    writeProtectCapture_ = 0;
    try {
        cardCommanded_ = true;
        command_->EnterSpecialMode(2);
        if (flags == 0) {
            ReadHeaderFromSectors(0);
        } else {
            bool earlierKind = false;
            for (std::uint8_t kind = 1; kind <= 3; ++kind) {
                if ((flags & (1u << (kind - 1))) == 0) continue;
                // The erase-count answer always starts from a fresh entry into the mode; the other
                // kinds re-enter when an earlier kind was read in this call.
                if (earlierKind || kind == 1) {
                    command_->LeaveSpecialMode();
                    command_->EnterSpecialMode(2);
                }
                ReadHeaderFromSectors(kind);
                DecodeDetail(kind, Source::Sectors, nullptr, 0);
                earlierKind = true;
            }
        }
        command_->LeaveSpecialMode();
        header_[header_offset::kWPStatus] = writeProtectCapture_;
    } catch (const CError&) {
        command_->LeaveSpecialMode();  // an error of its own replaces the first
        throw;
    }
}

void CSmartInfoReader::ThrowIfStopped() const {
    if (stopFlag_ != nullptr && *stopFlag_ != 0) throw CError(error_code::kUserTerminated, L"User terminated");
}

void CSmartInfoReader::ReadSectorWithBusyWait(std::uint32_t address, std::uint8_t* buffer, bool wait) {
    ThrowIfStopped();
    command_->ReadSectors(address, buffer, smart::kSectorSize);
    if (!wait) return;
    for (int polls = 0; smart::HasHeaderSignature(buffer) && buffer[smart::offset::kPrepareBusy] == 1; ++polls) {
        if (polls == kMaxBusyPolls) {
            throw CError(error_code::kCardStaysBusy, L"[Error] : The card stays busy at sector " +
                                                         std::to_wstring(address) + L".");
        }
        platform::SleepMs(kBusyPollPauseMs);
        ThrowIfStopped();
        command_->ReadSectors(address, buffer, smart::kSectorSize);
    }
}

void CSmartInfoReader::ReadHeaderFromSectors(std::uint8_t kind) {
    std::array<std::uint8_t, smart::kSectorSize> raw{};
    ReadSectorWithBusyWait(kind, raw.data(), true);
    if (!smart::HasHeaderSignature(raw.data())) {
        throw CError(error_code::kIncorrectContents, L"Incorrect S.M.A.R.T contents.");
    }
    AcceptHeader(raw.data(), kind, true);
}

void CSmartInfoReader::AcceptHeader(const std::uint8_t* raw, std::uint8_t kind, bool sectorExchange) {
    CSmartInfoHeader converted(raw);
    std::copy(converted.Image(), converted.Image() + smart::kSectorSize, header_.begin());
    if (sectorExchange && writeProtectCapture_ == 0) writeProtectCapture_ = header_[header_offset::kWPStatus];
    if (header_[smart::offset::kInfoType] != kind) {
        // The two exchanges word this error differently; hosts may compare the texts.
        throw CError(error_code::kTypeMismatch, sectorExchange
                                                    ? L"Type to indicated detail data is mismatched."
                                                    : L"Type to indicated detail data is mismatched");
    }
    if (kind == 2 && header_[smart::offset::kXfrCntGrc] != 0) globalReadCounts_ = true;
    const std::uint16_t count4Ls = ImageU16(header_.data(), smart::offset::kTransferCnt4Ls);
    transferCount_ = (count4Ls != 0 && count4Ls != 0xFFFFu) ? count4Ls : header_[smart::offset::kTransferCnt];
    firstSectorWait_ = header_[header_offset::kHeaderVersion] < 2;
}

}  // namespace carvisk
