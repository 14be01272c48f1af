/*
 * Serves the world's SD cards through two objects: the service looks a card up by device name, and
 * the channel it opens sends command batches to that card. Send checks and translates the whole
 * batch before the card sees any of it, then reduces the card's outcome to a Status. The channel
 * shares ownership of the card, so it does not depend on the service staying alive.
 */
#include "platform/sim/sim_sd_cards.h"

#include <vector>

namespace carvisk::platform::simfs {
namespace {

class SimSdCardChannel final : public SdCardChannel {
public:
    explicit SimSdCardChannel(std::shared_ptr<sim::SimSdCard> card) : card_(std::move(card)) {}

    Status Send(std::span<const SdCommand> batch) override {
        // The same checks as the kernel road: a batch that is not allowed reaches no card.
        if (batch.empty() || batch.size() > kMaxSdBatch) return Status::InvalidArgument;
        std::vector<sim::SimSdCard::Command> commands;
        for (const SdCommand& command : batch) {
            if (!IsAllowedSdCommand(command)) return Status::InvalidArgument;
            // The emulator takes the kind as a number: 0 for GenCmdRead, 1 for GenCmdWrite, 2 for
            // whatever other kind passed the check above.
            const int kind = command.kind == SdCommandKind::GenCmdRead    ? 0
                             : command.kind == SdCommandKind::GenCmdWrite ? 1
                                                                          : 2;
            commands.push_back({kind, command.arg, command.data, command.pauseAfterMicroseconds});
        }
        // Busy runs into the bounded time-out, which the simulated card does not make anyone wait for.
        switch (card_->Answer(commands)) {
            case sim::SdCommandOutcome::Answered:
                return Status::Ok;
            case sim::SdCommandOutcome::Refused:
                return Status::AccessDenied;
            case sim::SdCommandOutcome::NoAnswer:
            // Silence and a time-out both end as IoError, so a caller cannot tell them apart; only
            // a refusal has its own status.
            case sim::SdCommandOutcome::TimedOut:
                break;
        }
        return Status::IoError;
    }

private:
    std::shared_ptr<sim::SimSdCard> card_;
};

class SimSdCardService final : public SdCardService {
public:
    explicit SimSdCardService(std::shared_ptr<sim::World> world) : world_(std::move(world)) {}

    Status Describe(const std::wstring& device, SdCardFacts& out) override {
        const std::shared_ptr<sim::SimSdCard> card = world_->FindSdCard(device);
        if (card == nullptr) return Status::NotFound;
        const sim::SdCardSettings& s = card->Settings();
        // Filled by position, so the order here must follow the fields of SdCardFacts. When no
        // card is found, `out` is left untouched.
        out = SdCardFacts{s.cidHex, s.csdHex, s.isMmc, s.lifeTime, s.preEolInfo};
        return Status::Ok;
    }

    Status Open(const std::wstring& device, std::unique_ptr<SdCardChannel>& out) override {
        std::shared_ptr<sim::SimSdCard> card = world_->FindSdCard(device);
        if (card == nullptr) return Status::NotFound;
        out = std::make_unique<SimSdCardChannel>(std::move(card));
        return Status::Ok;
    }

    std::vector<std::wstring> ListCards() override {
        std::vector<std::wstring> devices;
        for (const auto& card : world_->sdCards) devices.push_back(card->Settings().device);
        return devices;
    }

private:
    std::shared_ptr<sim::World> world_;
};

}  // namespace

std::unique_ptr<SdCardService> MakeSimSdCardService(std::shared_ptr<sim::World> world) {
    return std::make_unique<SimSdCardService>(std::move(world));
}

}  // namespace carvisk::platform::simfs
