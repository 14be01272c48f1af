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
    const WearTables tables = GenerateWearTables(profile_.geometry, profile_.tables, profile_.header.eraseCountOffset);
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

void CardEmulator::ReadSpecial(std::uint64_t lba, std::uint8_t* out) {
    const bool signature = !profile_.faults.noSignature;
    if (lba < 4) {
        const int kind = static_cast<int>(lba);
        const Sector s = Busy(headerBusyLeft_[kind]) ? BuildBusyHeader(kind, profile_.header.headerVersion, signature)
                                                     : answers_[kind].header;
        std::memcpy(out, s.data(), 512);
        return;
    }
    const int kind = static_cast<int>((lba - 0x80u) % 256u);
    const std::uint64_t i = (lba - 0x80u) / 256u - 1u;
    // Only firmware with an old header version prepares the first detail sector after the header.
    if (i == 0 && profile_.header.headerVersion < 2 && Busy(detailBusyLeft_[kind])) {
        const Sector s = BuildBusyHeader(kind, profile_.header.headerVersion, signature);
        std::memcpy(out, s.data(), 512);
        return;
    }
    std::memcpy(out, &answers_[kind].detail[i * 512], 512);
}

bool CardEmulator::Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!store_.Read(lba, count, out)) return false;
    if (mode_ != 2) return true;
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::uint64_t at = lba + n;
        bool answered = at < 4;
        if (!answered && at >= 256u + 0x81u) {
            const std::uint64_t kind = (at - 0x80u) % 256u;
            const std::uint64_t i = (at - 0x80u) / 256u - 1u;
            answered = kind >= 1 && kind <= 3 && i < answers_[kind].DetailSectors();
        }
        if (answered) ReadSpecial(at, out + std::size_t{n} * 512);
    }
    return true;
}

bool CardEmulator::Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* in) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (lba > store_.SectorCount() || count > store_.SectorCount() - lba) return false;
    if (count == 0) return true;
    if (lba == 0 && !profile_.foreign) {
        const CommandKind command = ParseCommandSector(in, key_);
        if (command != CommandKind::None) {
            if (command == CommandKind::Exit) {
                mode_ = 0;
            } else {
                mode_ = command == CommandKind::Enter3 ? 3 : 2;
                headerBusyLeft_.fill(profile_.busyAnswers);
                detailBusyLeft_.fill(profile_.header.headerVersion < 2 ? profile_.busyAnswers : 0);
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
            const Sector s = BuildBusyHeader(kind, profile_.header.headerVersion, signature);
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
                        window.begin() + static_cast<std::ptrdiff_t>((std::size_t{busy} + 1) * 512));
        }
    }
    const std::uint64_t fits = std::min<std::uint64_t>(sectors, store_.SectorCount() - position);
    store_.Write(position, static_cast<std::uint32_t>(fits), window.data());
}

}  // namespace carvisk::sim
