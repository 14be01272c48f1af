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
    // Deletes the exchange file this run made, when it still exists (0x3004 when that fails); the
    // volume is locked again afterwards either way. A file of that name this run did not make stays.
    void DeleteExchangeFile();

private:
    // Makes the exchange file anew (never through a link) in a folder and on a file system that are
    // the card's; a file already at the name is removed only when an interrupted exchange left it.
    void CreateExchangeFile(CIoFile& file);
    // The file at the name is on the card's file system, of an exchange file's size, and begins with
    // a request sector of this key or an answer: an interrupted exchange left it.
    bool LeftByAnExchange(std::uint64_t cardFileSystem);
    void Exchange(std::uint8_t flags, std::uint32_t bytesPerSector, std::uint32_t windowUnit, SmartAnswers& out);

    CSpecialMode2Cmd& command_;
    platform::Backend& backend_;
    std::wstring entryKey_;
    std::wstring driveName_;
    std::wstring filePath_;
    bool answerSeen_ = false;
    bool made_ = false;  // the file at the name is the one this run made
};

}  // namespace carvisk
