/*
 * Accepts answer headers and turns the detail tables behind them into counts and histograms,
 * without knowing where the sectors come from. ReadDetailTable takes the sizes from the converted
 * header, checks them, pulls the sectors through the AnswerSource and then decodes. That order
 * matters: the decoders get an entry count and a bare pointer, so the check is what keeps the
 * entries inside the buffer.
 */
#include "library/smart/smart_answers.h"

#include <algorithm>
#include <string>

#include "common/error.h"
#include "common/error_codes.h"
#include "library/smart/detail_decoders.h"

namespace carvisk {

namespace {

constexpr std::uint32_t kHistogramBins = 10;

[[noreturn]] void ThrowDoesNotFit(std::uint32_t entries, std::uint32_t transferCount) {
    throw CError(error_code::kDetailDoesNotFit, L"[Error] : S.M.A.R.T detail data of " + std::to_wstring(entries) +
                                                    L" entries does not fit " + std::to_wstring(transferCount) +
                                                    L" sectors.");
}

// Entry count N of the header. `entryTableFollows`: the answer is a table of N 16-bit entries,
// which must fit the transfer count.
std::uint32_t EntryCount(const HeaderImage& header, std::uint32_t transferCount, bool entryTableFollows) {
    smart::TableGeometry g;
    g.totalVbCountOfFlash = ImageU32(header, header_field::TotalVBCountOfFlash);
    g.totalVbCountWithHash = ImageU32(header, header_field::TotalVBCountWithHash);
    g.vbGapOffset = ImageU16(header, header_field::VB_GapOffset);
    g.vbGapNumber = ImageU16(header, header_field::VB_GapNumber);
    const std::uint32_t n = smart::EntryCount(g);
    // This cap also covers the index/value layout, for which the fit test below is skipped.
    if (n > smart::kMaxEntryCount) ThrowDoesNotFit(n, transferCount);
    // One sector holds 256 entries, so 8 sectors take 2048 of them, and 2049 need 4098 bytes
    // against 4096 and are refused. The 64-bit products cannot wrap.
    if (entryTableFollows && std::uint64_t{n} * 2u > std::uint64_t{transferCount} * kAnswerSectorSize) {
        ThrowDoesNotFit(n, transferCount);
    }
    return n;
}

// The buffer grows with the sectors that arrived, a piece at a time: a header that announces 65535
// sectors costs memory only for what the card then really sends.
std::vector<std::uint8_t> ReadSectors(AnswerSource& source, std::uint32_t first, std::uint32_t count,
                                      bool firstMayBeBusy = true) {
    constexpr std::uint32_t kPiece = 64;
    std::vector<std::uint8_t> raw;
    // A count of 150 arrives as pieces of 64, 64 and 22 sectors; a count of 0 reads nothing and
    // returns an empty buffer.
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t piece = std::min(kPiece, count - done);
        raw.resize(static_cast<std::size_t>(done + piece) * kAnswerSectorSize);
        // The target pointer is taken afresh for each piece because the resize may have moved the
        // buffer. The busy hint goes with the first piece only.
        source.ReadDetailSectors(first + done, piece, raw.data() + std::size_t{done} * kAnswerSectorSize,
                                 done == 0 && firstMayBeBusy);
        done += piece;
    }
    return raw;
}

std::shared_ptr<const SmartHistogram> Histogram(const std::vector<std::uint32_t>& counts, const HeaderImage& header,
                                                std::uint32_t ignoreValue) {
    return std::make_shared<const SmartHistogram>(counts, ImageU8(header, header_field::PlanesPerVPage), ignoreValue,
                                                  kHistogramBins);
}

}  // namespace

HeaderImage AcceptAnswerHeader(const std::uint8_t* raw, std::uint8_t kind, bool sectorExchange) {
    HeaderImage image{};
    std::copy(raw, raw + kHeaderSize, image.begin());
    ConvertHeaderRecord(image);
    // The kind is a single byte, so it reads the same before and after conversion. On a mismatch
    // the throw comes before anything is returned, and a caller assigning the result keeps its
    // earlier header.
    if (ImageU8(image, header_field::SMART_Info_Type) != kind) {
        throw CError(error_code::kTypeMismatch,
                     sectorExchange ? error_text::kTypeMismatchSectors : error_text::kTypeMismatchFile);
    }
    return image;
}

std::uint32_t TransferCount(const HeaderImage& header) {
    const std::uint16_t count4Ls = ImageU16(header, header_field::SMART_TransferCnt4LS);
    // A two-byte count of 300 is used as it is; with 0 or 0xFFFF there, the one-byte field
    // decides, which can announce 255 sectors at most.
    return (count4Ls != 0 && count4Ls != 0xFFFFu) ? count4Ls : ImageU8(header, header_field::SMART_TransferCnt);
}

void ReadDetailTable(std::uint8_t kind, const HeaderImage& header, AnswerSource& source, SmartAnswers& out) {
    const std::uint32_t t = TransferCount(header);
    // Read counts come in two layouts, and a nonzero remainder sector count selects the
    // index/value one.
    const bool globalReadCounts = kind == 2 && ImageU8(header, header_field::SMART_XfrCnt_GRC) != 0;
    if (kind == 1) {
        // Checked before the read, so an impossible table costs no card traffic and n entries are
        // sure to lie within the t sectors.
        const std::uint32_t n = EntryCount(header, t, true);
        const std::vector<std::uint8_t> raw = ReadSectors(source, 0, t);
        smart::DecodeEraseCounts(raw.data(), n, ImageU16(header, header_field::EraseCountOffset), out.eraseCounts);
        out.eraseHistogram = Histogram(out.eraseCounts, header, smart::kInvalidEraseCount);
    } else if (kind == 2 && !globalReadCounts) {
        const std::uint32_t n = EntryCount(header, t, true);
        const std::vector<std::uint8_t> raw = ReadSectors(source, 0, t);
        smart::DecodeNativeReadCounts(raw.data(), n, out.readCounts);
        out.readHistogram = Histogram(out.readCounts, header, smart::kInvalidReadCount);
    } else if (kind == 2) {
        // Index/value sector pairs, then the remainder sectors, on one address sequence. The indices
        // are 16 bits: a table longer than they can address is not this layout, and its length alone
        // would size the table (2^24 entries from a 2 KiB answer).
        const std::uint32_t n = EntryCount(header, t, false);
        if (n > smart::kMaxGlobalReadCountEntries) ThrowDoesNotFit(n, t);
        const std::uint32_t m = ImageU8(header, header_field::SMART_XfrCnt_GRC);
        const std::vector<std::uint8_t> pairs = ReadSectors(source, 0, t);
        // Remainders continue the numbering behind the pairs: with t = 4 and m = 2 the pairs are
        // sectors 0 to 3 and the remainders 4 and 5. The table's first sector has been read by
        // then, so there is no busy hint.
        const std::vector<std::uint8_t> remainder = ReadSectors(source, t, m, false);
        // Every entry starts as invalid, so one that neither step below sets keeps the value the
        // histogram is told to ignore.
        out.readCounts.assign(n, smart::kInvalidReadCount);
        smart::ApplyGlobalReadCountPairs(pairs.data(), t, out.readCounts);
        smart::ApplyGlobalReadCountRemainders(remainder.data(), remainder.size(), out.readCounts);
        out.readHistogram = Histogram(out.readCounts, header, smart::kInvalidReadCount);
    } else if (kind == 3) {
        const std::uint32_t n = EntryCount(header, t, true);
        const std::vector<std::uint8_t> raw = ReadSectors(source, 0, t);
        // This kind yields the flags and the count of entries with value 2, but no histogram.
        out.status2Count = smart::DecodeRunTimeBad(raw.data(), n, out.runTimeBad);
    }
}

}  // namespace carvisk
