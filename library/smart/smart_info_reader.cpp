/*
 * Fetches the answers into answers_ by one of two routes, chosen from the SMART version and a look
 * at the card's volume. Version 2 uses the sector exchange; version 3 uses it when the volume
 * query fails, and otherwise tries the file exchange. The file route falls back to sectors only if
 * no answer was seen. The accessors report what Read has left in answers_.
 */
#include "library/smart/smart_info_reader.h"

#include "common/error.h"
#include "common/error_codes.h"
#include "library/smart/detail_decoders.h"
#include "library/smart/file_exchange.h"
#include "library/smart/sector_exchange.h"
#include "library/transport/mode_guards.h"
#include "library/transport/special_mode2_cmd.h"

namespace carvisk {

namespace {
constexpr const wchar_t* kExchangeFileName = L"SmartFile4730.txt";
}  // namespace

CSmartInfoReader::CSmartInfoReader(CSpecialMode2Cmd& command, platform::Backend& backend, std::wstring entryKey,
                                   std::wstring driveName, const std::atomic<bool>* stop, std::uint8_t smartVersion,
                                   Sleeper sleeper)
    : command_(command),
      backend_(backend),
      entryKey_(std::move(entryKey)),
      driveName_(std::move(driveName)),
      stop_(stop),
      smartVersion_(smartVersion),
      sleeper_(std::move(sleeper)) {}

std::uint32_t CSmartInfoReader::MinEraseCount() const { return smart::MinValidEraseCount(answers_.eraseCounts); }
std::uint32_t CSmartInfoReader::MaxEraseCount() const { return smart::MaxValidEraseCount(answers_.eraseCounts); }

void CSmartInfoReader::Read(std::uint8_t flags) {
    filePath_ = backend_.Volumes().RootFolder(driveName_) + kExchangeFileName;
    bool noFileSystem = false;
    bool readOnly = false;
    {
        // The volume is queried inside this guard and relocked before either exchange starts,
        // whatever the query returned.
        VolumeUnlockGuard unlocked(command_);
        platform::VolumeInformation info;
        if (backend_.Volumes().GetVolumeInformation(driveName_, info) != platform::Status::Ok) {
            noFileSystem = true;
        } else if ((info.fileSystemFlags & platform::kFileReadOnlyVolume) != 0) {
            readOnly = true;
        }
        unlocked.Relock();
    }

    if (smartVersion_ == 2 || (smartVersion_ == 3 && noFileSystem)) {
        cardCommanded_ = true;
        SmartSectorExchange(command_, stop_, sleeper_).Run(flags, answers_);
    } else if (smartVersion_ == 3) {
        // Checked before the file exchange, which has to create a file on the volume.
        if (readOnly) throw CError(error_code::kWriteProtected, error_text::kWriteProtected);
        FileExchangeWithFallback(flags);
    } else {
        throw CError(error_text::kSmartVersionNotCorrect + std::to_wstring(smartVersion_) +
                     error_text::kSmartVersionNotCorrectEnd);
    }
}

void CSmartInfoReader::FileExchangeWithFallback(std::uint8_t flags) {
    SmartFileExchange file(command_, backend_, entryKey_, driveName_, filePath_);
    try {
        // Set before the attempt, so it holds even when Run throws at its first step.
        cardCommanded_ = true;
        file.Run(flags, answers_);
        file.DeleteExchangeFile();
    } catch (const CError&) {
        file.DeleteExchangeFile();
        // Once an answer was seen, the error goes on to the caller; otherwise the sector exchange
        // fills the same answers_.
        if (file.AnswerSeen()) throw;
        SmartSectorExchange(command_, stop_, sleeper_).Run(flags, answers_);
    }
}

}  // namespace carvisk
