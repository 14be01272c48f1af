// Fetches the SMART answers from a card in special mode: the header of each answer kind and the
// detail tables behind it, by the sector exchange (reserved addresses) or the file exchange (a request
// file on the card's mounted volume), with the fallback from the second to the first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/io_file.h"
#include "library/statistics.h"

namespace carvisk {

class CSpecialMode2Cmd;

class CSmartInfoReader {
public:
    CSmartInfoReader(CSpecialMode2Cmd* command, std::wstring entryKey, std::wstring driveName,
                     const volatile std::uint8_t* stopFlag, std::uint8_t smartVersion);
    ~CSmartInfoReader();
    CSmartInfoReader(const CSmartInfoReader&) = delete;
    CSmartInfoReader& operator=(const CSmartInfoReader&) = delete;

    // flags: bit 0 erase counts, bit 1 read counts, bit 2 run-time bad blocks; 0 reads the general
    // header only. Raises CError.
    void Read(std::uint8_t flags);

    const std::array<std::uint8_t, 512>& Header() const { return header_; }
    std::uint32_t Status2Count() const { return status2Count_; }
    const std::vector<std::uint32_t>& EraseCounts() const { return eraseCounts_; }
    const std::vector<std::uint32_t>& ReadCounts() const { return readCounts_; }
    const std::vector<std::uint8_t>& RunTimeBad() const { return runTimeBad_; }
    std::uint32_t MinEraseCount() const;
    std::uint32_t MaxEraseCount() const;
    // Null when that kind was not read.
    const CQuantitative* EraseCountHistogram() const { return eraseHistogram_.get(); }
    const CQuantitative* ReadCountHistogram() const { return readHistogram_.get(); }
    // True once Read has tried to send the card a command sector: only then can sector 0 or the
    // card's mode have changed.
    bool CardCommanded() const { return cardCommanded_; }

private:
    enum class Source { Sectors, File };

    void SectorExchange(std::uint8_t flags);
    void FileExchange(std::uint8_t flags);
    void DeleteExchangeFile();

    void ReadHeaderFromSectors(std::uint8_t kind);
    void AcceptHeader(const std::uint8_t* raw, std::uint8_t kind, bool sectorExchange);
    void ReadSectorWithBusyWait(std::uint32_t address, std::uint8_t* buffer, bool wait);
    void ThrowIfStopped() const;

    // Detail decoders; `data` is the answer window after the header for the file exchange.
    void ReadEraseCounts(Source source, const std::uint8_t* data, std::size_t available);
    void ReadNativeReadCounts(Source source, const std::uint8_t* data, std::size_t available);
    void ReadGlobalReadCounts(Source source, const std::uint8_t* data, std::size_t available);
    void ReadRunTimeBad(Source source, const std::uint8_t* data, std::size_t available);
    // Entry count N of the current header; sizes the entry kinds. `entryTableFollows`: the answer is
    // a table of N 16-bit entries, which must fit the transfer count.
    std::uint32_t PrepareEntries(bool entryTableFollows);
    // The transfer count's sectors of a table answer, read one per command or copied from the window.
    std::vector<std::uint8_t> RawTable(Source source, std::uint32_t kindOffset, const std::uint8_t* data,
                                       std::size_t available);
    void DecodeDetail(std::uint8_t kind, Source source, const std::uint8_t* data, std::size_t available);

    std::wstring entryKey_;
    CSpecialMode2Cmd* command_;
    std::array<std::uint8_t, 512> header_{};
    std::vector<std::uint32_t> eraseCounts_;
    std::vector<std::uint32_t> readCounts_;
    std::vector<std::uint8_t> runTimeBad_;
    std::vector<std::uint16_t> entryKinds_;
    std::uint32_t status2Count_ = 0;
    std::uint32_t entryCount_ = 0;
    const volatile std::uint8_t* stopFlag_;
    bool globalReadCounts_ = false;
    std::uint32_t transferCount_ = 0;
    bool firstSectorWait_ = false;
    std::unique_ptr<CIoFile> exchangeFile_;
    bool answerSeen_ = false;
    std::uint32_t windowUnit_ = 0;
    std::wstring filePath_;
    std::uint32_t bytesPerSector_ = 0;
    std::wstring driveName_;
    bool noFileSystem_ = false;
    bool readOnly_ = false;
    std::uint8_t smartVersion_;
    std::uint8_t writeProtectCapture_ = 0;
    bool cardCommanded_ = false;
    std::unique_ptr<CQuantitative> eraseHistogram_;
    std::unique_ptr<CQuantitative> readHistogram_;
};

}  // namespace carvisk
