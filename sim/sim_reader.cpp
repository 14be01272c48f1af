/*
 * Turns vendor command blocks into operations on an emulated card and keeps an error record the
 * host can fetch afterwards. SendCommandBlock and SendScsi each check their own envelope, then
 * share Execute, which serializes commands under the mutex, applies faults by command number and
 * logs the outcome. Run decodes the first two command bytes and passes SD and sector work to
 * SdCommand, SdData and SectorIo. The SD response, stored vendor data and error record outlive a
 * command, so the host must fetch them with a separate command before a later one replaces them.
 */
#include "sim/sim_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "sim/bytes.h"

namespace carvisk::sim {
namespace {

// Vendor write data kept for F8 31; more is refused.
constexpr std::uint32_t kMaxVendorData = 1u << 20;

// The SD command a vendor command stands for, named in the detail error record.
std::uint8_t NaturalSdCommand(const std::uint8_t* cdb, std::uint32_t length) {
    // More than one 512-byte sector selects the multi-block number: FA 00 with 512 bytes gives 17,
    // with 1024 bytes 18.
    if (cdb[0] == 0xFA && cdb[1] == 0x00) return length > 512 ? 18 : 17;
    if (cdb[0] == 0xFA && cdb[1] == 0x01) return length > 512 ? 25 : 24;
    if (cdb[0] == 0xF8 && (cdb[1] == 0x34 || cdb[1] == 0x35 || cdb[1] == 0x36)) return cdb[6] & 0x3F;
    if (cdb[0] == 0xF8 && cdb[1] == 0x0B) return 41;
    return 0;
}

}  // namespace

// The countdown is initialized from the member faults_, not from the moved-from parameter, and so
// relies on faults_ being declared before identifyFailuresLeft_ in the class.
SimReader::SimReader(ReaderSettings settings, std::shared_ptr<CardEmulator> card, DeviceFaults faults,
                     std::string logFile)
    : settings_(std::move(settings)),
      card_(std::move(card)),
      faults_(std::move(faults)),
      log_(std::move(logFile)),
      identifyFailuresLeft_(faults_.identifyFailures) {}

// Replaces the whole record, so only the latest failure can be fetched. Recording does not fail
// the command by itself: the caller must also return false or set the outcome.
void SimReader::Fail(std::uint8_t code, std::uint8_t sdCommand) {
    detail_.fill(0);
    detail_[2] = 0xF0;
    detail_[11] = sdCommand;
    detail_[12] = 1;
    detail_[13] = code;
}

std::uint64_t SimReader::SdAddressToLba(std::uint32_t argument) const {
    // High-capacity cards are addressed by sector, others by byte: argument 8192 means sector 8192
    // on the former and sector 16 on the latter. Without a card the byte rule applies.
    return card_ && card_->Registers().highCapacity ? argument : argument / 512u;
}

bool SimReader::SectorIo(bool write, std::uint64_t lba, std::uint32_t count, std::uint8_t* data) {
    const std::uint8_t sd = write ? (count > 1 ? 25 : 24) : (count > 1 ? 18 : 17);
    if (!card_) {
        Fail(3, sd);
        return false;
    }
    const bool ok = write ? card_->Write(lba, count, data) : card_->Read(lba, count, data);
    if (!ok) Fail(write ? 2 : 1, sd);
    return ok;
}

bool SimReader::SdCommand(std::uint8_t command, bool app, std::uint32_t argument) {
    lastSdCommand_ = command;
    // Cleared before the card check, so after a failed command FA 02 returns zeros instead of an
    // older response.
    response_.clear();
    if (!card_) {
        Fail(3, command);
        return false;
    }
    const CardRegisters& regs = card_->Registers();
    auto word = [&](std::uint32_t v) {
        response_.resize(4);
        PutBe32(response_.data(), v);
    };
    if (!app && (command == 2 || command == 10)) {
        response_.assign(regs.cid.begin(), regs.cid.end());
    } else if (!app && command == 9) {
        response_.assign(regs.csd.begin(), regs.csd.end());
    } else if (!app && command == 3) {
        word(0x00010500u);  // RCA 1, ready state
    } else if (!app && command == 8) {
        // Echoes the low 12 bits of the argument, so 0x1AA comes back as 0x1AA.
        word(argument & 0xFFFu);
    } else if (app && command == 41) {
        // The two values differ only in bit 30, the capacity bit by which a host tells sector
        // addressing from byte addressing.
        word(regs.highCapacity ? 0xC0FF8000u : 0x80FF8000u);
    } else if (!(command == 0 && !app)) {
        // Catches every command not handled above, unknown ones included, so they succeed with a
        // plain status. Only the non-application command 0 leaves the response empty.
        word(0x00000900u);  // transfer state, ready for data
    }
    return true;
}

bool SimReader::SdData(std::uint8_t command, bool app, std::uint32_t argument, DataDirection direction,
                       std::uint8_t* data, std::uint32_t length) {
    const bool sectorCommand = !app && (command == 17 || command == 18 || command == 24 || command == 25);
    if (sectorCommand) {
        const bool write = command == 24 || command == 25;
        if ((direction == DataDirection::Out) != write || length == 0 || length % 512 != 0) {
            Fail(12, command);
            return false;
        }
        // The sector count comes from the data length, not from the command number: command 17
        // with 1024 bytes moves two sectors, and a failure is then recorded as 18.
        return SectorIo(write, SdAddressToLba(argument), length / 512, data);
    }
    if (!card_) {
        Fail(3, command);
        return false;
    }
    if (direction == DataDirection::In) {
        // Inbound data is all zeros except for application command 51, which returns the SCR.
        // Outbound data of non-sector commands is dropped.
        std::memset(data, 0, length);
        if (app && command == 51) {
            std::memcpy(data, card_->Registers().scr.data(), std::min<std::uint32_t>(length, 8));
        }
    }
    SdCommand(command, app, argument);
    return true;
}

// A break out of the switch means refusal: it lands on the code 12 record and the false return at
// the end. Both callers of Execute turn a zero length into direction None and reject a null buffer
// with a nonzero length, so In and Out imply a usable buffer here.
bool SimReader::Run(const std::uint8_t* cdb, DataDirection direction, std::uint8_t* data, std::uint32_t length) {
    const bool in = direction == DataDirection::In;
    const bool out = direction == DataDirection::Out;
    auto fill = [&](const std::uint8_t* bytes, std::size_t n) {
        // Clearing first pads a short answer with zeros; the copy below cuts a long one to the
        // requested length.
        std::memset(data, 0, length);
        std::memcpy(data, bytes, std::min<std::size_t>(n, length));
    };
    const std::uint16_t op = static_cast<std::uint16_t>((cdb[0] << 8) | cdb[1]);
    switch (op) {
        case 0xF806:
            // Bytes 6 and 7 announce the sector count, so a count of 2 must come with exactly 1024
            // bytes. The data is accepted but not stored.
            if (!out || length != std::uint32_t{GetBe16(cdb + 6)} * 512u) break;
            return true;
        case 0xF80B: {
            const std::uint8_t mode = cdb[8];
            if (mode > 2 || direction != DataDirection::None) break;
            if (!card_) {
                Fail(0, 41);
                return false;
            }
            // Mode 0 neither fails here nor uses up the countdown. With identifyFailures at 2, the
            // first two calls in mode 1 or 2 fail and the third passes.
            if (mode != 0 && identifyFailuresLeft_ > 0) {
                --identifyFailuresLeft_;
                Fail(0, 41);
                return false;
            }
            return true;
        }
        case 0xF817:
        case 0xF837:
            if (!in || length != 4) break;
            fill(settings_.controllerType.data(), 4);
            return true;
        case 0xF828:
            if (!in || length != 512) break;
            std::memset(data, 0, length);
            return true;
        case 0xF903: {
            if (!in || length != 2) break;
            std::uint8_t clock[2];
            PutBe16(clock, settings_.systemClock);
            fill(clock, 2);
            return true;
        }
        case 0xF831:
            if (!in) break;
            fill(vendorData_.data(), vendorData_.size());
            return true;
        case 0xF832:
            // Data over the limit is refused before the assignment, so the previously stored bytes
            // survive.
            if (!out || length > kMaxVendorData) break;
            vendorData_.assign(data, data + length);
            return true;
        case 0xF833: {
            if (!in || length != 4) break;
            std::uint8_t answer[4] = {};
            PutBe16(answer, settings_.vendorQuery);
            fill(answer, 4);
            return true;
        }
        case 0xF834:
        case 0xF836: {
            if (direction == DataDirection::None) break;
            const std::uint8_t command = cdb[6] & 0x3F;
            const bool app = (cdb[11] & 0x04) != 0;
            // F8 36 states its exact byte count in bytes 9 and 10, while F8 34 only has to move
            // whole sectors.
            if (op == 0xF836 && length != GetBe16(cdb + 9)) break;
            if (op == 0xF834 && length % 512 != 0) break;
            return SdData(command, app, GetLe32(cdb + 2), direction, data, length);
        }
        case 0xF835:
            if (direction != DataDirection::None) break;
            // The application flag is bit 0 of byte 11 here, but bit 2 in the two data commands
            // above.
            return SdCommand(cdb[6] & 0x3F, (cdb[11] & 0x01) != 0, GetLe32(cdb + 2));
        case 0xF902:
            if (!in || length != 18) break;
            fill(detail_.data(), detail_.size());
            return true;
        case 0xFA00:
        case 0xFA01: {
            const std::uint32_t count = GetBe32(cdb + 6);
            // The product is formed in 64 bits: a count of 0x00800001 would wrap to 512 in 32 bits
            // and match a one-sector buffer.
            if ((op == 0xFA00 ? !in : !out) || count == 0 || std::uint64_t{count} * 512u != length) break;
            return SectorIo(op == 0xFA01, GetBe32(cdb + 2), count, data);
        }
        case 0xFA02: {
            if (!in || length != cdb[3]) break;
            // Response bytes travel least significant first.
            for (std::uint32_t j = 0; j < length; ++j) {
                // Status 00 00 09 00 thus arrives as 00 09 00 00. A request longer than the
                // response gets its zeros first; a shorter one gets the leading response bytes,
                // still reversed.
                const std::size_t from = length - 1 - j;
                data[j] = from < response_.size() ? response_[from] : 0;
            }
            return true;
        }
        case 0xFA05: {
            if (!in || length != register_block::kSize) break;
            std::memset(data, 0, length);
            if (!card_) {
                Fail(3, 9);
                return false;
            }
            const CardRegisters& regs = card_->Registers();
            PutBe32(data + register_block::kOcr, regs.highCapacity ? 0xC0FF8000u : 0x80FF8000u);
            std::memcpy(data + register_block::kCid, regs.cid.data(), 16);
            std::memcpy(data + register_block::kCsd, regs.csd.data(), 16);
            std::memcpy(data + register_block::kScr, regs.scr.data(), 8);
            // The same address that SdCommand gives in the upper half of its answer to command 3.
            PutBe16(data + register_block::kRca, 1);
            return true;
        }
        default:
            break;
    }
    // An unknown command or one whose data phase does not match its command bytes.
    Fail(12, NaturalSdCommand(cdb, length));
    return false;
}

SimReader::Outcome SimReader::Execute(const std::uint8_t* cdb, DataDirection direction, std::uint8_t* data,
                                      std::uint32_t length) {
    // Slept outside the mutex, so delays of concurrent callers overlap instead of adding up.
    if (faults_.latencyMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults_.latencyMs));
    std::lock_guard<std::mutex> guard(mutex_);
    const std::uint32_t index = ++commands_;
    const bool detailFetch = cdb[0] == 0xF9 && cdb[1] == 0x02;
    // The fetch command must not clear the record it is about to return. It still counts as a
    // command for the fault numbers.
    if (!detailFetch) detail_.fill(0);

    Outcome outcome = Outcome::Ok;
    // When several faults name the same number, the first match in this chain wins. The first
    // three never reach Run, so the card stays untouched.
    if (faults_.driverFailCommands.count(index) != 0) {
        outcome = Outcome::DriverFailed;
    } else if (auto it = faults_.failCommands.find(index); it != faults_.failCommands.end()) {
        Fail(it->second.detailCode, it->second.sdCommand.value_or(NaturalSdCommand(cdb, length)));
        outcome = Outcome::CommandFailed;
    } else if (faults_.scsiStatusCommands.count(index) != 0) {
        outcome = Outcome::CommandFailed;
    } else if (faults_.shortTransferCommands.count(index) != 0 && length >= 2) {
        // Seeded with the caller's bytes so that an outbound command sees its real data. It runs
        // at full length, and only the copy back and the reported count are halved.
        std::vector<std::uint8_t> scratch(data, data + length);
        Run(cdb, direction, scratch.data(), length);
        if (direction == DataDirection::In) std::memcpy(data, scratch.data(), length / 2);
        outcome = Outcome::Short;
    } else if (!Run(cdb, direction, data, length)) {
        outcome = Outcome::CommandFailed;
    }

    char what[8];
    std::snprintf(what, sizeof what, "%02X %02X", cdb[0], cdb[1]);
    std::uint64_t lba = 0;
    if (cdb[0] == 0xFA && (cdb[1] == 0x00 || cdb[1] == 0x01)) lba = GetBe32(cdb + 2);
    if (cdb[0] == 0xF8 && (cdb[1] == 0x34 || cdb[1] == 0x36)) lba = SdAddressToLba(GetLe32(cdb + 2));
    // The mode is read after the command, so a change it caused already shows. A short transfer is
    // logged as not ok.
    log_.Add({what, lba, length, card_ ? card_->Mode() : 0, outcome == Outcome::Ok});
    return outcome;
}

SimReader::BlockOutcome SimReader::SendCommandBlock(const std::uint8_t (&cbw)[31], std::uint8_t* data,
                                                    std::uint32_t length, bool dataIn) {
    const bool signature = cbw[0] == 'U' && cbw[1] == 'S' && cbw[2] == 'B' && cbw[3] == 'C';
    // Bit 7 of byte 12 gives the direction and is ignored when there is no data phase.
    const bool flagsMatch = length == 0 || ((cbw[12] & 0x80) != 0) == dataIn;
    if (!signature || GetLe32(cbw + 8) != length || !flagsMatch || cbw[14] == 0 || cbw[14] > 16 ||
        (length != 0 && data == nullptr)) {
        // A malformed wrapper is logged but never reaches Execute, so it takes no command number.
        log_.Add({"CBW invalid", 0, length, card_ ? card_->Mode() : 0, false});
        return {};
    }
    std::uint8_t cdb[16] = {};
    // The wrapper has room for 16 command bytes, but Run reads none beyond index 11; the last four
    // stay zero.
    std::memcpy(cdb, cbw + 15, 12);
    const DataDirection direction = length == 0 ? DataDirection::None : dataIn ? DataDirection::In : DataDirection::Out;
    switch (Execute(cdb, direction, data, length)) {
        case Outcome::Ok:
            return {true, length, 0};
        case Outcome::Short:
            return {true, length / 2, 0};
        case Outcome::CommandFailed:
            return {true, 0, 1};
        case Outcome::DriverFailed:
            break;
    }
    return {};
}

void SimReader::SendScsi(ScsiCall& call) {
    call.status = 0;
    call.senseLength = 0;
    if (call.cdbLength == 0 || call.cdbLength > 16 || (call.length != 0 && call.buffer == nullptr)) {
        call.delivered = false;
        return;
    }
    const DataDirection direction = call.length == 0 ? DataDirection::None : call.direction;
    call.residual = 0;
    switch (Execute(call.cdb, direction, call.buffer, call.length)) {
        case Outcome::Ok:
            call.delivered = true;
            break;
        case Outcome::Short:
            call.delivered = true;
            // Rounds the missing part up: of 5 bytes, 2 moved and 3 are residual.
            call.residual = call.length - call.length / 2;
            break;
        case Outcome::CommandFailed:
            call.delivered = true;
            SetCheckCondition(call, 0x04, 0x44);
            // Every failed command ends with the configured status, not just those listed in
            // scsiStatusCommands; it is set last so that it replaces any status from
            // SetCheckCondition.
            call.status = faults_.scsiStatus;
            break;
        case Outcome::DriverFailed:
            call.delivered = false;
            break;
    }
}

}  // namespace carvisk::sim
