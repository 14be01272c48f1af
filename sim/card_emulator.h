// A simulated SD card: its sectors and the controller firmware's side of the special modes.
//
// Normal mode: sectors read and write as stored. A valid enter sector written to LBA 0 switches to
// special mode 2 (or 3 with the mode marker), a valid exit sector in a special mode back; command
// sectors are not stored. Anything else written to LBA 0 (a foreign card, another key, a damaged
// sector, an exit sector in normal mode) is data.
// Mode 2: one answer kind per enter sector. The first header read (LBA 0..3) after an enter picks the
// kind; once its ready header went out, reads of (i + 1) * 256 + 0x80 + kind give its detail sectors
// in order (sector i only after sector i - 1). Headers of other kinds, detail sectors out of turn and
// every other LBA read and write as stored. Mode 3: writes are watched for the
// request sector; when one is found, the firmware writes its answer into the window of 2c sectors
// from the request sector's position (busy headers, header, detail sectors, zeros to the end).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/card_profile.h"
#include "sim/card_registers.h"
#include "sim/sector_store.h"
#include "sim/shared_file.h"
#include "sim/smart_answer.h"

namespace carvisk::sim {

class CardEmulator {
public:
    // Throws std::invalid_argument for a profile that cannot be built (and std::runtime_error for a
    // replay file that cannot be read).
    explicit CardEmulator(CardProfile profile);

    const CardProfile& Profile() const { return profile_; }
    const CardRegisters& Registers() const { return registers_; }
    std::uint64_t SectorCount() const { return store_.SectorCount(); }
    // 0 normal, 2 or 3 special.
    int Mode() const;

    // False when the range leaves the card (or its image file fails).
    bool Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out);
    bool Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* in);

    // The card image, empty when the sectors live in memory.
    const std::string& ImagePath() const { return profile_.imagePath; }

    // The answer a kind would give (tests and tools).
    const KindAnswer& Answer(int kind) const { return answers_[kind]; }

private:
    // False when the firmware does not answer this address now: the stored data is read.
    bool ReadSpecial(std::uint64_t lba, std::uint8_t* out);
    void StartSession();
    // With a card image, the firmware's state is shared by every process on that image: loaded
    // before and stored after each command, under the state file's lock.
    void LoadSharedState();
    void StoreSharedState();
    class SharedStateScope;
    void AnswerRequest(std::uint64_t lba, int kind, std::uint16_t windowUnit);
    bool Busy(std::uint32_t& counter);

    CardProfile profile_;
    CardRegisters registers_;
    SectorStore store_;
    std::array<std::uint8_t, 8> key_{};
    std::array<KindAnswer, 4> answers_;
    std::array<std::vector<std::uint8_t>, 4> replayWindows_;

    mutable std::mutex mutex_;
    int mode_ = 0;
    std::array<std::uint32_t, 4> headerBusyLeft_{};
    std::array<std::uint32_t, 4> detailBusyLeft_{};
    // Mode 2 session since the last enter sector: the kind it serves (-1: none yet), whether its
    // ready header went out, and the next detail sector in turn.
    int sessionKind_ = -1;
    bool sessionHeaderSent_ = false;
    std::uint32_t sessionNextDetail_ = 0;
    std::unique_ptr<SharedFile> stateFile_;
};

}  // namespace carvisk::sim
