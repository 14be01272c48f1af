// The file exchange: a request sector written into a file on the card's mounted volume, and the
// firmware's answer read back from the same file, both bypassing the system cache.
#pragma once

#include <cstdint>
#include <string>

#include "library/smart/smart_answers.h"
#include "platform/platform.h"

namespace carvisk {

class CIoFile;
class CSpecialMode2Cmd;

class SmartFileExchange {
public:
    SmartFileExchange(CSpecialMode2Cmd& command, platform::Backend& backend, std::wstring entryKey,
                      std::wstring driveName, std::wstring filePath);

    // Same flags as the sector exchange. The card is back in normal mode and the volume locked on
    // every way out.
    void Run(std::uint8_t flags, SmartAnswers& out);
    // True once any sector of the window carried an answer signature: then no fallback may follow.
    bool AnswerSeen() const { return answerSeen_; }
    // Deletes the exchange file when it exists (0x3004 when that fails); the volume is locked again
    // afterwards either way.
    void DeleteExchangeFile();

private:
    // Makes the exchange file anew (never through a link) and makes sure it is on the card.
    void CreateExchangeFile(CIoFile& file);
    void Exchange(std::uint8_t flags, std::uint32_t bytesPerSector, std::uint32_t windowUnit, SmartAnswers& out);

    CSpecialMode2Cmd& command_;
    platform::Backend& backend_;
    std::wstring entryKey_;
    std::wstring driveName_;
    std::wstring filePath_;
    bool answerSeen_ = false;
};

}  // namespace carvisk
