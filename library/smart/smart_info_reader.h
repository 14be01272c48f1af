// Fetches the SMART answers from a card: the header of each answer kind and the detail tables
// behind it, by the sector exchange or the file exchange (with the fallback from the second to the
// first), after a check of the card's volume.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/smart/smart_answers.h"
#include "library/transport/sleeper.h"
#include "platform/platform.h"

namespace carvisk {

class CSpecialMode2Cmd;

class CSmartInfoReader {
public:
    // `stop` may be null; the backend's volume and file services reach the card's file system;
    // `sleeper` paces the polls of a busy card.
    CSmartInfoReader(CSpecialMode2Cmd& command, platform::Backend& backend, std::wstring entryKey,
                     std::wstring driveName, const std::atomic<bool>* stop, std::uint8_t smartVersion,
                     Sleeper sleeper = &platform::SleepMs);
    CSmartInfoReader(const CSmartInfoReader&) = delete;
    CSmartInfoReader& operator=(const CSmartInfoReader&) = delete;

    // flags: bit 0 erase counts, bit 1 read counts, bit 2 run-time bad blocks; 0 reads the general
    // header only. Raises CError.
    void Read(std::uint8_t flags);

    const SmartAnswers& Answers() const { return answers_; }
    const HeaderImage& Header() const { return answers_.header; }
    std::uint32_t Status2Count() const { return answers_.status2Count; }
    const std::vector<std::uint32_t>& EraseCounts() const { return answers_.eraseCounts; }
    const std::vector<std::uint32_t>& ReadCounts() const { return answers_.readCounts; }
    const std::vector<std::uint8_t>& RunTimeBad() const { return answers_.runTimeBad; }
    std::uint32_t MinEraseCount() const;
    std::uint32_t MaxEraseCount() const;
    // True once Read has tried to send the card a command sector: only then can sector 0 or the
    // card's mode have changed.
    bool CardCommanded() const { return cardCommanded_; }

private:
    void FileExchangeWithFallback(std::uint8_t flags);

    CSpecialMode2Cmd& command_;
    platform::Backend& backend_;
    std::wstring entryKey_;
    std::wstring driveName_;
    std::wstring filePath_;
    const std::atomic<bool>* stop_;
    std::uint8_t smartVersion_;
    Sleeper sleeper_;
    bool cardCommanded_ = false;
    SmartAnswers answers_;
};

}  // namespace carvisk
