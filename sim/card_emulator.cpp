/*
 * Keeps a card's sectors in a store and lays the firmware's special answers over them. The
 * constructor prepares one answer per kind, from replay files or generated tables, and those
 * answers stay fixed afterwards. Read and Write take the mutex first and the shared state second,
 * then use the store, so mode, busy counters and session progress change under both locks. Write
 * at LBA 0 moves between modes; in mode 2 Read replaces stored sectors with what ReadSpecial
 * supplies, and in mode 3 a request found by Write makes AnswerRequest put the answer into the
 * store itself.
 */
#include "sim/card_emulator.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "sim/bytes.h"
#include "sim/command_sector.h"
#include "sim/wear_tables.h"

namespace carvisk::sim {
namespace {

// Replay files larger than this are refused: no real answer comes near it.
constexpr std::uintmax_t kMaxReplayFile = 64u << 20;

// An empty path gives an empty vector, which later code takes as nothing to replay. A file of 513
// bytes comes back as 1024, while an empty file stays empty.
std::vector<std::uint8_t> ReadReplayFile(const std::string& path) {
    if (path.empty()) return {};
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read replay file " + path);
    file.seekg(0, std::ios::end);
    // A failed tellg gives -1, which becomes a huge unsigned value here and is refused by the size
    // check.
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

// Brackets one operation on the shared state: load on entry, store and unlock on every way out,
// early returns included. Create it after taking mutex_, so that it is destroyed first and the
// store still happens under the mutex. Without a state file, or when Lock fails, the operation
// runs on this object's own fields and nothing is written back.
class CardEmulator::SharedStateScope {
public:
    explicit SharedStateScope(CardEmulator& card) : card_(card) {
        if (card_.stateFile_ && card_.stateFile_->Lock()) {
            locked_ = true;
            card_.LoadSharedState();
        }
    }
    ~SharedStateScope() {
        if (!locked_) return;
        card_.StoreSharedState();
        card_.stateFile_->Unlock();
    }
    // A copy would store the state and release the lock a second time.
    SharedStateScope(const SharedStateScope&) = delete;
    SharedStateScope& operator=(const SharedStateScope&) = delete;

private:
    CardEmulator& card_;
    bool locked_ = false;
};

// The sectors are counted from the capacity in the registers, which may be rounded down from the
// profile's, so the store and the CSD agree. This relies on registers_ being declared before
// store_.
CardEmulator::CardEmulator(CardProfile profile)
    : profile_(std::move(profile)),
      registers_(MakeCardRegisters(profile_.capacityBytes, profile_.cid)),
      store_(registers_.capacityBytes / 512, profile_.imagePath),
      key_(KeyBytes(profile_.entryKey)) {
    // A foreign card gets neither answers nor a state file; Write skips command parsing for it, so
    // its mode stays 0.
    if (profile_.foreign) return;
    if (!profile_.imagePath.empty()) {
        // A fresh (empty) image is a card just inserted: its firmware starts in normal mode.
        stateFile_ = std::make_unique<SharedFile>(profile_.imagePath + ".firmware");
        std::error_code error;
        // With an error code, file_size does not throw but returns the largest value, so the error
        // is tested too: an image whose size cannot be read also counts as blank.
        const bool blank = std::filesystem::file_size(profile_.imagePath, error) == 0 || error;
        if (blank && stateFile_->Lock()) {
            // Empty content is enough for a reset, because LoadSharedState takes any unexpected
            // length as the initial state.
            stateFile_->WriteAll({});
            stateFile_->Unlock();
        }
    }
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
    // All kinds are built from one set of tables, so it must cover the kind with the most entries.
    // A per-kind count list, when given, needs four elements, as WithHash indexes it with k.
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
    if (!stateFile_) return mode_;
    // Loading only refreshes this process's copy of the shared state: the card itself is unchanged.
    auto& self = const_cast<CardEmulator&>(*this);
    // The result is copied before the scope ends, so it is read under the file lock; the
    // destructor then writes the same state back.
    SharedStateScope shared(self);
    return mode_;
}

namespace {
// Twelve big-endian words, 48 bytes: mode in word 0, header busy counters in 1 to 4, detail busy
// counters in 5 to 8, session fields in 9 to 11. The length is the only format check, so a
// reordering of equal length would misread existing files.
constexpr std::size_t kStateWords = 1 + 4 + 4 + 3;
}  // namespace

void CardEmulator::LoadSharedState() {
    const std::vector<std::uint8_t> bytes = stateFile_->ReadAll();
    if (bytes.size() != kStateWords * 4) {
        mode_ = 0;
        headerBusyLeft_.fill(0);
        detailBusyLeft_.fill(0);
        sessionKind_ = -1;
        sessionHeaderSent_ = false;
        sessionNextDetail_ = 0;
        return;
    }
    std::uint32_t w[kStateWords];
    for (std::size_t i = 0; i < kStateWords; ++i) w[i] = GetBe32(&bytes[4 * i]);
    mode_ = static_cast<int>(w[0]);
    for (int k = 0; k < 4; ++k) {
        headerBusyLeft_[k] = w[1 + k];
        detailBusyLeft_[k] = w[5 + k];
    }
    // No kind yet (-1) is stored as 0xFFFFFFFF and regains its sign through int32_t.
    sessionKind_ = static_cast<int>(static_cast<std::int32_t>(w[9]));
    sessionHeaderSent_ = w[10] != 0;
    sessionNextDetail_ = w[11];
}

void CardEmulator::StoreSharedState() {
    std::uint32_t w[kStateWords] = {static_cast<std::uint32_t>(mode_)};
    for (int k = 0; k < 4; ++k) {
        w[1 + k] = headerBusyLeft_[k];
        w[5 + k] = detailBusyLeft_[k];
    }
    w[9] = static_cast<std::uint32_t>(sessionKind_);
    w[10] = sessionHeaderSent_ ? 1 : 0;
    w[11] = sessionNextDetail_;
    std::vector<std::uint8_t> bytes(kStateWords * 4);
    for (std::size_t i = 0; i < kStateWords; ++i) PutBe32(&bytes[4 * i], w[i]);
    stateFile_->WriteAll(bytes);
}

// Uses up one busy answer per call: a counter of 2 gives busy, busy, then ready. Call it only when
// a busy sector would really be sent.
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
        // The first header read fixes the kind even if the answer is still busy.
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
    // Inverts (i + 1) * 256 + 0x80 + kind. LBA 643 less 128 is 515, which gives kind 3 and i = 2 -
    // 1 = 1.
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
    // Only the sector in turn advances the session, so earlier ones can be read again. With 2
    // next, sectors 0 to 2 are answered and 3 yields stored data.
    if (i == sessionNextDetail_) ++sessionNextDetail_;
    return true;
}

bool CardEmulator::Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) {
    std::lock_guard<std::mutex> guard(mutex_);
    SharedStateScope shared(*this);
    // The store checks the range and fills the whole buffer first; ReadSpecial then only has to
    // overwrite the sectors it answers, and a failed read uses up no busy answer.
    if (!store_.Read(lba, count, out)) return false;
    if (mode_ != 2) return true;
    std::uint8_t answer[512];
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::uint64_t at = lba + n;
        // 385 is the lowest detail address (kind 1, sector 0). Sectors are handled in ascending
        // order, so a first read of LBA 0 to 3 after an enter picks kind 0 and leaves the other
        // three as stored.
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
    SharedStateScope shared(*this);
    // Comparing with the remaining sectors avoids the overflow that lba + count could have.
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
                // An enter sector also works inside a special mode, dropping the running session
                // and refilling the busy counters.
                StartSession();
            }
            // A command sector is consumed by the firmware; whatever followed it is data.
            return count == 1 || store_.Write(1, count - 1, in + 512);
        }
    }
    // The data is stored before the search for a request, so the answer overwrites the request
    // sector and not the reverse.
    if (!store_.Write(lba, count, in)) return false;
    if (mode_ == 3) {
        for (std::uint32_t n = 0; n < count; ++n) {
            if (auto request = ParseRequestSector(in + std::size_t{n} * 512, key_)) {
                // The window starts at the request, not at the write: a write at LBA 1000 with the
                // request in its third sector is answered from 1002.
                AnswerRequest(lba + n, request->kind, request->windowUnit);
                break;
            }
        }
    }
    return true;
}

// Runs with the mutex held. With windowUnit 4 and two busy answers, the window has 8 sectors: busy
// headers in 0 and 1, the header in 2, and up to five detail sectors from 3.
void CardEmulator::AnswerRequest(std::uint64_t position, int kind, std::uint16_t windowUnit) {
    const std::uint32_t sectors = 2u * windowUnit;
    std::vector<std::uint8_t> window(std::size_t{sectors} * 512, 0);
    const KindAnswer& answer = answers_[kind];
    if (!replayWindows_[kind].empty()) {
        std::copy_n(replayWindows_[kind].begin(), std::min(window.size(), replayWindows_[kind].size()), window.begin());
    } else {
        const bool signature = !profile_.faults.noSignature;
        // When busy headers fill the window, no header or detail follows.
        const std::uint32_t busy = profile_.faults.neverReady ? sectors : std::min(profile_.busyAnswers, sectors);
        for (std::uint32_t b = 0; b < busy; ++b) {
            const Sector s = BuildBusyHeader(kind, profile_.header.headerVersion, signature, profile_.busyValue);
            std::memcpy(&window[std::size_t{b} * 512], s.data(), 512);
        }
        if (busy < sectors) {
            // Edited as a copy, so the prepared answer keeps its true count.
            Sector header = answer.header;
            if (profile_.faults.answerTooLong) {
                // Claim every sector of the window after the header, and one more.
                const std::uint32_t claim = sectors - busy;
                PutBe16(&header[header_offset::kTransferCnt4LS], static_cast<std::uint16_t>(claim));
                header[header_offset::kTransferCnt] = static_cast<std::uint8_t>(std::min<std::uint32_t>(claim, 0xFF));
            }
            std::memcpy(&window[std::size_t{busy} * 512], header.data(), 512);
            // Cannot underflow, since busy is below sectors; it is 0 when the header takes the
            // last sector.
            const std::size_t room = window.size() - (std::size_t{busy} + 1) * 512;
            std::copy_n(answer.detail.begin(), std::min(room, answer.detail.size()),
                        window.begin() + static_cast<std::ptrdiff_t>((std::size_t{busy} + 1) * 512));
        }
    }
    // The request sector was just stored, so position lies on the card; a window running past the
    // end is cut.
    const std::uint64_t fits = std::min<std::uint64_t>(sectors, store_.SectorCount() - position);
    // Goes straight to the store: the member Write would lock the non-recursive mutex again.
    store_.Write(position, static_cast<std::uint32_t>(fits), window.data());
}

}  // namespace carvisk::sim
