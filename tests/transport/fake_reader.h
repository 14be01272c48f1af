// A scripted vendor reader behind the platform seam: it records every command it is sent and
// answers from a script (by call number) and from canned replies (by opcode pair).
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/platform.h"

namespace carvisk::testing {

using Bytes = std::vector<std::uint8_t>;

struct FakeAnswer {
    platform::Status status = platform::Status::Ok;  // not Ok: the transport failed
    std::uint8_t readerStatus = 0;                   // command status (driver road) / SCSI status (native)
    std::int64_t transferred = -1;                   // -1: the whole data phase
};

struct FakeReaderState {
    struct Sent {
        Bytes cdb;  // 12 bytes on the driver road, cdbLength bytes on the native one
        std::uint32_t length = 0;
        bool in = false;
        bool native = false;
    };
    std::vector<Sent> sent;
    std::map<std::size_t, FakeAnswer> script;  // by 1-based call number
    std::map<std::uint16_t, Bytes> replies;    // data-in replies by opcode pair
    Bytes detail = Bytes(18, 0);               // what F9 02 returns
    platform::Status openStatus = platform::Status::Ok;
    std::vector<int> pipeResets;
    platform::Status pipeResetStatus = platform::Status::Ok;
    int opens = 0, closes = 0;

    FakeAnswer Answer(const std::uint8_t* cdb, std::size_t cdbLength, void* data, std::uint32_t length, bool in,
                      bool native) {
        sent.push_back({Bytes(cdb, cdb + cdbLength), length, in, native});
        const std::uint16_t op = static_cast<std::uint16_t>(cdb[0] << 8 | cdb[1]);
        if (in && data) {
            const Bytes& reply = op == 0xF902 ? detail : replies[op];
            std::memset(data, 0, length);
            if (!reply.empty()) std::memcpy(data, reply.data(), std::min<std::size_t>(reply.size(), length));
        }
        auto it = script.find(sent.size());
        return it == script.end() ? FakeAnswer{} : it->second;
    }
    // The opcode pairs sent, in order ("F8 0B" as 0xF80B).
    std::vector<std::uint16_t> Opcodes() const {
        std::vector<std::uint16_t> ops;
        for (const Sent& s : sent) ops.push_back(static_cast<std::uint16_t>(s.cdb[0] << 8 | s.cdb[1]));
        return ops;
    }
    // A failed command whose detail record names `code` for SD command `sdCommand`.
    void FailCall(std::size_t call, std::uint8_t code, std::uint8_t sdCommand) {
        script[call].readerStatus = 1;
        detail = Bytes(18, 0);
        detail[2] = 0xF0;
        detail[11] = sdCommand;
        detail[12] = 1;
        detail[13] = code;
    }
};

// The driver road's device over the shared script: the command bytes are the wrapper's 12.
class FakeDriverRoadDevice final : public platform::DriverRoadDevice {
public:
    explicit FakeDriverRoadDevice(std::shared_ptr<FakeReaderState> state) : state_(std::move(state)) {
        ++state_->opens;
    }
    ~FakeDriverRoadDevice() override { ++state_->closes; }

    platform::Status SendCommandBlock(const std::uint8_t (&cbw)[31], void* data, std::uint32_t length, bool dataIn,
                                      platform::CommandBlockResult& result) override {
        const FakeAnswer a = state_->Answer(cbw + 15, 12, data, length, dataIn, false);
        result.status = a.readerStatus;
        result.transferred = a.transferred < 0 ? length : static_cast<std::uint32_t>(a.transferred);
        result.residue = length - result.transferred;
        return a.status;
    }
    platform::Status ResetPipe(int endpoint) override {
        state_->pipeResets.push_back(endpoint);
        return state_->pipeResetStatus;
    }
    platform::Status DriverVersion(std::uint32_t& version) override {
        version = 0x0102;
        return state_->pipeResetStatus;
    }

private:
    std::shared_ptr<FakeReaderState> state_;
};

// The native road's device over the same script.
class FakePassThroughDevice final : public platform::PassThroughDevice {
public:
    explicit FakePassThroughDevice(std::shared_ptr<FakeReaderState> state) : state_(std::move(state)) {
        ++state_->opens;
    }
    ~FakePassThroughDevice() override { ++state_->closes; }

    platform::Status SendScsi(platform::ScsiRequest& request) override {
        const FakeAnswer a = state_->Answer(request.cdb, request.cdbLength, request.buffer, request.transferLength,
                                            request.direction == platform::ScsiDirection::In, true);
        request.delivered = a.status == platform::Status::Ok;
        request.scsiStatus = a.readerStatus;
        request.residual = a.transferred < 0 ? 0u : request.transferLength - static_cast<std::uint32_t>(a.transferred);
        return a.status;
    }

private:
    std::shared_ptr<FakeReaderState> state_;
};

class FakeReaderService final : public platform::ReaderService {
public:
    std::shared_ptr<FakeReaderState> state = std::make_shared<FakeReaderState>();
    std::vector<std::string> roads;  // "driver" or "pass-through", one per opening asked for

    platform::Status OpenDriverRoad(const std::wstring&, std::unique_ptr<platform::DriverRoadDevice>& out) override {
        return Open("driver", out);
    }
    platform::Status OpenPassThrough(const std::wstring&, std::unique_ptr<platform::PassThroughDevice>& out) override {
        return Open("pass-through", out);
    }

private:
    template <typename Road>
    platform::Status Open(const char* road, std::unique_ptr<Road>& out) {
        roads.emplace_back(road);
        if (state->openStatus != platform::Status::Ok) return state->openStatus;
        if constexpr (std::is_same_v<Road, platform::DriverRoadDevice>) {
            out = std::make_unique<FakeDriverRoadDevice>(state);
        } else {
            out = std::make_unique<FakePassThroughDevice>(state);
        }
        return platform::Status::Ok;
    }
};

}  // namespace carvisk::testing
