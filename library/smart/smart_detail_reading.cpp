// Reading the detail tables behind an answer header, from reserved sectors or from the file window.
#include <algorithm>

#include "common/error.h"
#include "library/smart/detail_decoders.h"
#include "library/smart/header_fields.h"
#include "library/smart/smart_info_reader.h"
#include "library/transport/special_mode2_cmd.h"

namespace carvisk {

namespace {

// Sector address of detail sector i of an answer kind (0x81, 0x82, 0x83).
std::uint32_t DetailAddress(std::uint32_t i, std::uint32_t kindOffset) { return (i + 1u) * 256u + kindOffset; }

[[noreturn]] void ThrowDoesNotFit(std::uint32_t entries, std::uint32_t transferCount) {
    throw CError(error_code::kDetailDoesNotFit,
                 L"[Error] : S.M.A.R.T detail data of " + std::to_wstring(entries) + L" entries does not fit " +
                     std::to_wstring(transferCount) + L" sectors.");
}

// Raised for the file source only, when the sector counts in the header ask for more bytes than
// the window holds behind it.
[[noreturn]] void ThrowPastWindow() {
    throw CError(error_code::kAnswerPastWindow, L"[Error] : S.M.A.R.T answer runs past the exchange window.");
}

}  // namespace

// Picks the reader for one answer kind. The header, transferCount_ and globalReadCounts_ must
// already belong to this answer, since the readers take their sizes and layout from them. `data`
// and `available` matter only for the file source; a kind outside 1 to 3 leaves the results as
// they were.
void CSmartInfoReader::DecodeDetail(std::uint8_t kind, Source source, const std::uint8_t* data,
                                    std::size_t available) {
    switch (kind) {
        case 1: ReadEraseCounts(source, data, available); break;
        case 2:
            if (globalReadCounts_) {
                ReadGlobalReadCounts(source, data, available);
            } else {
                ReadNativeReadCounts(source, data, available);
            }
            break;
        case 3: ReadRunTimeBad(source, data, available); break;
        default: break;
    }
}

// Works out the entry count from the header and refuses impossible ones before any member changes.
// Each reader calls it first, because the count bounds the decoding and sizes entryKinds_.
std::uint32_t CSmartInfoReader::PrepareEntries(bool entryTableFollows) {
    smart::TableGeometry g;
    g.totalVbCountOfFlash = ImageU32(header_.data(), header_offset::kTotalVBCountOfFlash);
    g.totalVbCountWithHash = ImageU32(header_.data(), header_offset::kTotalVBCountWithHash);
    g.vbGapOffset = ImageU16(header_.data(), header_offset::kVBGapOffset);
    g.vbGapNumber = ImageU16(header_.data(), header_offset::kVBGapNumber);
    const std::uint32_t n = smart::EntryCount(g);
    // Applies to both layouts; without it the index/value table, which skips the fit test below,
    // would have no upper bound here.
    if (n > smart::kMaxEntryCount) ThrowDoesNotFit(n, transferCount_);
    // A table of one 16-bit entry per block must fit its sectors; refused before the arrays sized
    // by the header are made.
    if (entryTableFollows && std::uint64_t{n} * 2u > std::uint64_t{transferCount_} * smart::kSectorSize) {
        ThrowDoesNotFit(n, transferCount_);
    }
    entryCount_ = n;
    // One kind per entry, all 1. The histograms receive this array beside the counts with the same
    // n, so the lengths must agree.
    entryKinds_.assign(n, 1);
    return n;
}

// Returns the whole table as transferCount_ * 512 bytes whichever source it comes from, so the
// decoders need not know the difference.
std::vector<std::uint8_t> CSmartInfoReader::RawTable(Source source, std::uint32_t kindOffset,
                                                     const std::uint8_t* data, std::size_t available) {
    const std::size_t bytes = static_cast<std::size_t>(transferCount_) * smart::kSectorSize;
    // The table's fit in its transfer count was checked by PrepareEntries; the window is checked here,
    // before anything is read.
    if (source == Source::File && bytes > available) ThrowPastWindow();
    std::vector<std::uint8_t> raw(bytes);
    if (source == Source::File) {
        std::copy(data, data + bytes, raw.begin());
        return raw;
    }
    for (std::uint32_t i = 0; i < transferCount_; ++i) {
        // Only the first sector may be waited for, and only when firstSectorWait_ is set. For kind
        // offset 0x81 the addresses run 0x181, 0x281, 0x381 and so on.
        ReadSectorWithBusyWait(DetailAddress(i, kindOffset), raw.data() + static_cast<std::size_t>(i) * smart::kSectorSize,
                               i == 0 && firstSectorWait_);
    }
    return raw;
}

// PrepareEntries has to come before RawTable, as its fit test is what guarantees that n 16-bit
// entries lie inside the bytes decoded here.
void CSmartInfoReader::ReadEraseCounts(Source source, const std::uint8_t* data, std::size_t available) {
    const std::uint32_t n = PrepareEntries(true);
    const std::vector<std::uint8_t> raw = RawTable(source, 0x81, data, available);
    // The header's erase-count offset goes to the decoder with the raw entries; the read-count
    // tables have no such offset.
    smart::DecodeEraseCounts(raw.data(), n, ImageU16(header_.data(), header_offset::kEraseCountOffset),
                             eraseCounts_);
    eraseHistogram_ = std::make_unique<CQuantitative>(eraseCounts_.data(), entryKinds_.data(), n,
                                                      header_[header_offset::kPlanesPerVPage],
                                                      smart::kInvalidEraseCount);
    eraseHistogram_->Compute(1, 10);
}

// The plain layout: one 16-bit entry per block, taking the same path as the erase counts but at
// kind offset 0x82.
void CSmartInfoReader::ReadNativeReadCounts(Source source, const std::uint8_t* data, std::size_t available) {
    const std::uint32_t n = PrepareEntries(true);
    const std::vector<std::uint8_t> raw = RawTable(source, 0x82, data, available);
    smart::DecodeNativeReadCounts(raw.data(), n, readCounts_);
    readHistogram_ = std::make_unique<CQuantitative>(readCounts_.data(), entryKinds_.data(), n,
                                                     header_[header_offset::kPlanesPerVPage], smart::kInvalidReadCount);
    readHistogram_->Compute(1, 10);
}

void CSmartInfoReader::ReadGlobalReadCounts(Source source, const std::uint8_t* data, std::size_t available) {
    // The fit test is off because these sectors carry index/value pairs, not one entry per block,
    // so n says nothing about their number.
    const std::uint32_t n = PrepareEntries(false);
    const std::uint32_t t = transferCount_;
    // Here m is a byte count while t stays a sector count. The header field is one byte, so m is
    // at most 255 * 512 = 130560.
    const std::size_t m = static_cast<std::size_t>(header_[smart::offset::kXfrCntGrc]) * smart::kSectorSize;
    const std::size_t pairBytes = static_cast<std::size_t>(t) * smart::kSectorSize;
    // Pairs and remainders are tested as one length, since they lie back to back in the window.
    // The test precedes the reset below, so a refused answer leaves the earlier read counts in
    // place.
    if (source == Source::File && pairBytes + m > available) ThrowPastWindow();
    // Entries that no pair or remainder sets keep this marker, which the histogram is told to
    // ignore.
    readCounts_.assign(n, smart::kInvalidReadCount);

    std::vector<std::uint8_t> pairs(pairBytes);
    std::vector<std::uint8_t> remainder(m);
    if (source == Source::File) {
        std::copy(data, data + pairBytes, pairs.begin());
        std::copy(data + pairBytes, data + pairBytes + m, remainder.begin());
    } else {
        // Pairs and remainders continue one address sequence of the read-count kind; every read
        // checks the stop flag first.
        std::uint32_t address = 0x82;
        for (std::uint32_t i = 0; i < t; ++i) {
            // Stepped before the read, so the first pair sector is 0x182, the same address
            // DetailAddress gives for sector 0.
            address += 256;
            ReadSectorWithBusyWait(address, pairs.data() + static_cast<std::size_t>(i) * smart::kSectorSize,
                                   i == 0 && firstSectorWait_);
        }
        // m is turned back into sectors for the loop. The address is not reset: after t = 4 pair
        // sectors ending at 0x482, the remainders start at 0x582.
        for (std::size_t r = 0; r < m / smart::kSectorSize; ++r) {
            address += 256;
            ReadSectorWithBusyWait(address, remainder.data() + r * smart::kSectorSize, false);
        }
    }
    // The pairs are measured in sectors (t) and the remainders in bytes (m); swapping the units
    // would make the decoder run short or past the buffer.
    smart::ApplyGlobalReadCountPairs(pairs.data(), t, readCounts_);
    smart::ApplyGlobalReadCountRemainders(remainder.data(), m, readCounts_);
    readHistogram_ = std::make_unique<CQuantitative>(readCounts_.data(), entryKinds_.data(), n,
                                                     header_[header_offset::kPlanesPerVPage], smart::kInvalidReadCount);
    readHistogram_->Compute(1, 10);
}

// Follows the same check, read and decode order at kind offset 0x83, but keeps only the decoded
// flags and the count of entries with value 2, with no histogram.
void CSmartInfoReader::ReadRunTimeBad(Source source, const std::uint8_t* data, std::size_t available) {
    const std::uint32_t n = PrepareEntries(true);
    const std::vector<std::uint8_t> raw = RawTable(source, 0x83, data, available);
    status2Count_ = smart::DecodeRunTimeBad(raw.data(), n, runTimeBad_);
}

}  // namespace carvisk
