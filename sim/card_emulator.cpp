#include "sim/card_emulator.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "sim/bytes.h"
#include "sim/command_sector.h"
#include "sim/wear_tables.h"

namespace carvisk::sim {
namespace {

// Replay files larger than this are refused: no real answer comes near it.
constexpr std::uintmax_t kMaxReplayFile = 64u << 20;

std::vector<std::uint8_t> ReadReplayFile(const std::string& path) {
    if (path.empty()) return {};
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read replay file " + path);
    file.seekg(0, std::ios::end);
    const auto size = static_cast<std::uintmax_t>(file.tellg());
    if (size > kMaxReplayFile) throw std::runtime_error("replay file too large: " + path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Whole sectors: a short last sector is padded with zeros.
    bytes.resize((bytes.size() + 511) / 512 * 512, 0);
    return bytes;
}

}  // namespace

CardEmulator::CardEmulator(CardProfile profile)
    : profile_(std::move(profile)),
      registers_(MakeCardRegisters(profile_.capacityBytes, profile_.cid)),
      store_(registers_.capacityBytes / 512, profile_.imagePath),
      key_(KeyBytes(profile_.entryKey)) {
    if (profile_.foreign) return;
    if (profile_.replay) {
        for (int k = 0; k < 4; ++k) {
            const ReplayKind& files = profile_.replay->kinds[k];
            std::vector<std::uint8_t> header = ReadReplayFile(files.header);
            std::copy_n(header.begin(), std::min<std::size_t>(header.size(), 512), answers_[k].header.begin());
            answers_[k].detail = ReadReplayFile(files.detail);
            replayWindows_[k] = ReadReplayFile(files.window);
        }
        return;
    }
    TableGeometry largest = profile_.geometry;
    for (int k = 0; k < 4; ++k) {
        TableGeometry g = profile_.geometry;
        g.totalVBCountWithHash = g.WithHash(k);
        if (TableEntryCount(g) > TableEntryCount(largest)) largest = g;
    }
    const WearTables tables = GenerateWearTables(largest, profile_.tables, profile_.header.eraseCountOffset);
    for (int k = 0; k < 4; ++k) answers_[k] = BuildKindAnswer(k, profile_, registers_, tables);
}

int CardEmulator::Mode() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return mode_;
}

bool CardEmulator::Busy(std::uint32_t& counter) {
    if (profile_.faults.neverReady) return true;
    if (counter == 0) return false;
    --counter;
    return true;
}

bool CardEmulator::ReadSpecial(std::uint64_t lba, std::uint8_t* out) {
    const bool signature = !profile_.faults.noSignature;
    const std::uint8_t busyValue = profile_.busyValue;
    if (lba < 4) {
        const int kind = static_cast<int>(lba);
        if (sessionKind_ == -1) sessionKind_ = kind;
        // A header of another kind needs its own enter sector first.
        if (kind != sessionKind_) return false;
        if (Busy(headerBusyLeft_[kind])) {
            const Sector s = BuildBusyHeader(kind, profile_.header.headerVersion, signature, busyValue);
            std::memcpy(out, s.data(), 512);
            return true;
        }
        std::memcpy(out, answers_[kind].header.data(), 512);
        sessionHeaderSent_ = true;
        return true;
    }
    const int kind = static_cast<int>((lba - 0x80u) % 256u);
    const std::uint64_t i = (lba - 0x80u) / 256u - 1u;
    if (kind < 1 || kind > 3 || i >= answers_[kind].DetailSectors()) return false;
    // Detail sectors stream after their own header, one after the other.
    if (kind != sessionKind_ || !sessionHeaderSent_ || i > sessionNextDetail_) return false;
    // Only firmware with an old header version prepares the first detail sector after the header.
    if (i == 0 && profile_.header.headerVersion < 2 && Busy(detailBusyLeft_[kind])) {
        const Sector s = BuildBusyHeader(kind, profile_.header.headerVersion, signature, busyValue);
        std::memcpy(out, s.data(), 512);
        return true;
    }
    std::memcpy(out, &answers_[kind].detail[i * 512], 512);
    if (i == sessionNextDetail_) ++sessionNextDetail_;
    return true;
}

bool CardEmulator::Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!store_.Read(lba, count, out)) return false;
    if (mode_ != 2) return true;
    std::uint8_t answer[512];
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::uint64_t at = lba + n;
        if (at >= 4 && at < 256u + 0x81u) continue;
        if (ReadSpecial(at, answer)) std::memcpy(out + std::size_t{n} * 512, answer, 512);
    }
    return true;
}

void CardEmulator::StartSession() {
    headerBusyLeft_.fill(profile_.busyAnswers);
    detailBusyLeft_.fill(profile_.header.headerVersion < 2 ? profile_.busyAnswers : 0);
    sessionKind_ = -1;
    sessionHeaderSent_ = false;
    sessionNextDetail_ = 0;
}

bool CardEmulator::Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* in) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (lba > store_.SectorCount() || count > store_.SectorCount() - lba) return false;
    if (count == 0) return true;
    if (lba == 0 && !profile_.foreign) {
        CommandKind command = ParseCommandSector(in, key_);
        // Outside the special modes the firmware waits only for an enter sector: an exit sector is
        // ordinary data there, as any other sector written to LBA 0.
        if (command == CommandKind::Exit && mode_ == 0) command = CommandKind::None;
        if (command != CommandKind::None) {
            if (command == CommandKind::Exit) {
                mode_ = 0;
            } else {
                mode_ = command == CommandKind::Enter3 ? 3 : 2;
                StartSession();
            }
            // A command sector is consumed by the firmware; whatever followed it is data.
            return count == 1 || store_.Write(1, count - 1, in + 512);
        }
    }
    if (!store_.Write(lba, count, in)) return false;
    if (mode_ == 3) {
        for (std::uint32_t n = 0; n < count; ++n) {
            if (auto request = ParseRequestSector(in + std::size_t{n} * 512, key_)) {
                AnswerRequest(lba + n, request->kind, request->windowUnit);
                break;
            }
        }
    }
    return true;
}

void CardEmulator::AnswerRequest(std::uint64_t position, int kind, std::uint16_t windowUnit) {
    const std::uint32_t sectors = 2u * windowUnit;
    std::vector<std::uint8_t> window(std::size_t{sectors} * 512, 0);
    const KindAnswer& answer = answers_[kind];
    if (!replayWindows_[kind].empty()) {
        std::copy_n(replayWindows_[kind].begin(), std::min(window.size(), replayWindows_[kind].size()), window.begin());
    } else {
        const bool signature = !profile_.faults.noSignature;
        const std::uint32_t busy = profile_.faults.neverReady ? sectors : std::min(profile_.busyAnswers, sectors);
        for (std::uint32_t b = 0; b < busy; ++b) {
            const Sector s = BuildBusyHeader(kind, profile_.header.headerVersion, signature, profile_.busyValue);
            std::memcpy(&window[std::size_t{b} * 512], s.data(), 512);
        }
        if (busy < sectors) {
            Sector header = answer.header;
            if (profile_.faults.answerTooLong) {
                // Claim every sector of the window after the header, and one more.
                const std::uint32_t claim = sectors - busy;
                PutBe16(&header[header_offset::kTransferCnt4LS], static_cast<std::uint16_t>(claim));
                header[header_offset::kTransferCnt] = static_cast<std::uint8_t>(std::min<std::uint32_t>(claim, 0xFF));
            }
            std::memcpy(&window[std::size_t{busy} * 512], header.data(), 512);
            const std::size_t room = window.size() - (std::size_t{busy} + 1) * 512;
            std::copy_n(answer.detail.begin(), std::min(room, answer.detail.size()),
                        window.begin() + static_cast<std::ptrdiff_t>((busy + 1) * 512));
        }
    }
    const std::uint64_t fits = std::min<std::uint64_t>(sectors, store_.SectorCount() - position);
    store_.Write(position, static_cast<std::uint32_t>(fits), window.data());
}

}  // namespace carvisk::sim
