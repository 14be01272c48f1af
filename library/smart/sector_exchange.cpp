/*
 * Reads SMART answers from reserved sector addresses while the card is in special mode 2. For each
 * requested kind the header is read and accepted first, because its version and counts steer the
 * detail reads that follow through the AnswerSource adapter. Every sector goes through one polling
 * read, which also honours the stop flag. The mode is left on success and on a CError alike.
 */
#include "library/smart/sector_exchange.h"

#include <string>

#include "common/error.h"
#include "common/error_codes.h"
#include "library/transport/mode_guards.h"
#include "library/transport/special_mode2_cmd.h"

namespace carvisk {

namespace {

// Detail sector i of answer kind k lies at (i + 1) * 256 + 0x80 + k.
class ReservedSectors final : public AnswerSource {
public:
    ReservedSectors(SmartSectorExchange& exchange, std::uint8_t kind, bool oldHeader)
        : exchange_(exchange), kindOffset_(0x80u + kind), oldHeader_(oldHeader) {}

    void ReadDetailSectors(std::uint32_t first, std::uint32_t count, std::uint8_t* out, bool firstMayBeBusy) override {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t index = first + i;
            // For kind 1 the first detail sector is 1 * 256 + 0x81 = 0x181 and the next 0x281.
            // Only detail sector 0 is ever polled, and only when the header version is below 2.
            exchange_.ReadSectorWithBusyWait((index + 1u) * 256u + kindOffset_,
                                             out + std::size_t{i} * kAnswerSectorSize,
                                             i == 0 && index == 0 && firstMayBeBusy && oldHeader_);
        }
    }

private:
    SmartSectorExchange& exchange_;
    std::uint32_t kindOffset_;
    bool oldHeader_;
};

}  // namespace

void SmartSectorExchange::Run(std::uint8_t flags, SmartAnswers& out) {
    writeProtectCapture_ = 0;
    SpecialModeGuard mode(command_);
    try {
        mode.Enter(2);
        if (flags == 0) {
            ReadHeader(0, out);
        } else {
            bool earlierKind = false;
            for (std::uint8_t kind = 1; kind <= 3; ++kind) {
                // Kind k is bit k - 1, so flags 5 reads kinds 1 and 3 and skips 2.
                if ((flags & (1u << (kind - 1))) == 0) continue;
                // The erase-count answer always starts from a fresh entry into the mode; the other
                // kinds re-enter when an earlier kind was read in this call.
                if (earlierKind || kind == 1) {
                    mode.Leave();
                    mode.Enter(2);
                }
                ReadHeader(kind, out);
                const bool oldHeader = ImageU8(out.header, header_field::HeaderVersion) < 2;
                ReservedSectors source(*this, kind, oldHeader);
                ReadDetailTable(kind, out.header, source, out);
                earlierKind = true;
            }
        }
        mode.Leave();
        // out.header holds the last kind's header by now, so the captured status is put back over
        // its own. The field is a single byte, which conversion leaves alone.
        out.header[header_field::WPStatus.offset] = writeProtectCapture_;
    } catch (const CError&) {
        mode.LeaveAfterFailure();  // an error of its own replaces the first
        throw;
    }
}

void SmartSectorExchange::ThrowIfStopped() const {
    if (stop_ != nullptr && stop_->load()) throw CError(error_code::kUserTerminated, error_text::kUserTerminated);
}

void SmartSectorExchange::ReadSectorWithBusyWait(std::uint32_t address, std::uint8_t* buffer, bool wait) {
    ThrowIfStopped();
    command_.ReadSectors(address, buffer, kAnswerSectorSize);
    if (!wait) return;
    // The signature test keeps table data whose byte 73 happens to be 1 from passing as busy. With
    // the limit of 500 there are at most 501 reads and 500 pauses before the error.
    for (int polls = 0; HasHeaderSignature(buffer) && buffer[header_field::PrepareBusy.offset] == 1; ++polls) {
        if (polls == kMaxBusyPolls) {
            throw CError(error_code::kCardStaysBusy,
                         L"[Error] : The card stays busy at sector " + std::to_wstring(address) + L".");
        }
        sleeper_(kBusyPollPauseMs);
        // Checked again after the pause, so a stop raised during a long wait sends no further
        // command.
        ThrowIfStopped();
        command_.ReadSectors(address, buffer, kAnswerSectorSize);
    }
}

void SmartSectorExchange::ReadHeader(std::uint8_t kind, SmartAnswers& out) {
    std::uint8_t raw[kAnswerSectorSize] = {};
    // The header of kind k lies at sector k itself, and the general header at sector 0.
    ReadSectorWithBusyWait(kind, raw, true);
    if (!HasHeaderSignature(raw)) throw CError(error_code::kIncorrectContents, error_text::kIncorrectContents);
    // The first header's write-protect status is the one the reading reports.
    if (writeProtectCapture_ == 0) writeProtectCapture_ = raw[header_field::WPStatus.offset];
    out.header = AcceptAnswerHeader(raw, kind, true);
}

}  // namespace carvisk
