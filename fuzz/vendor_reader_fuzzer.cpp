// What the vendor reader sends back, from arbitrary bytes: the detail error record, the register
// block and its CSD, the answers of whole card operations (data, status, short transfers, a reader
// that stops answering), and on Linux the bulk-only status wrapper. The first byte picks the part.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/error.h"
#include "library/transport/vr22k_errors.h"
#include "library/transport/vr22k_io.h"
#ifdef __linux__
#include "platform/linux/bulk_only_transport.h"
#endif

namespace {

using carvisk::platform::CommandBlockResult;
using carvisk::platform::Status;

// Bytes consumed in order; zeros once they run out.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Past the end it answers 0 and leaves the position alone, so callers need no length check.
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // With three bytes left, a request for five gives those three and two zeros; the output is
    // always fully written.
    void Fill(void* out, std::size_t n) {
        auto* bytes = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = Byte();
    }
    bool Done() const { return pos_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A reader whose every answer (outcome, status, byte count, data) comes from the input, on either road.
class FuzzReader final : public carvisk::platform::ReaderService {
public:
    explicit FuzzReader(Input& input) : input_(input) {}
    // Each open makes a new device, but all of them draw on the same input, so bytes are spent in
    // the order of the calls, whichever device makes them.
    Status OpenDriverRoad(const std::wstring&, std::unique_ptr<carvisk::platform::DriverRoadDevice>& out) override {
        out = std::make_unique<DriverRoad>(input_);
        return Status::Ok;
    }
    Status OpenPassThrough(const std::wstring&, std::unique_ptr<carvisk::platform::PassThroughDevice>& out) override {
        out = std::make_unique<PassThrough>(input_);
        return Status::Ok;
    }

private:
    class DriverRoad final : public carvisk::platform::DriverRoadDevice {
    public:
        explicit DriverRoad(Input& input) : input_(input) {}
        // One control byte shapes the answer: bits 0 and 1 the status, bit 2 half the byte count,
        // bit 3 a residue of 1, bit 4 an I/O error. For a 512-byte transfer, 0x16 gives status 2,
        // 256 bytes transferred and an error. Once the input is spent the control byte is 0, a
        // full success with zeroed data.
        Status SendCommandBlock(const std::uint8_t (&)[31], void* data, std::uint32_t length, bool in,
                                CommandBlockResult& result) override {
            const std::uint8_t control = input_.Byte();
            // The whole buffer is filled even when the result then reports half the length or an
            // error, so an incoming 512-byte transfer uses up 513 input bytes.
            if (in && data) input_.Fill(data, length);
            result.status = control & 3;
            result.transferred = (control & 4) ? length / 2 : length;
            result.residue = (control & 8) ? 1 : 0;
            return (control & 0x10) ? Status::IoError : Status::Ok;
        }
        Status ResetPipe(int) override { return (input_.Byte() & 1) ? Status::IoError : Status::Ok; }
        Status DriverVersion(std::uint32_t& version) override {
            version = input_.Byte();
            return Status::Ok;
        }

    private:
        Input& input_;
    };

    class PassThrough final : public carvisk::platform::PassThroughDevice {
    public:
        explicit PassThrough(Input& input) : input_(input) {}
        // Bits 0 and 1 and bit 4 of the control byte mean the same as on the driver road. The
        // delivered flag and the returned status are derived from the same bit, so they always
        // agree.
        Status SendScsi(carvisk::platform::ScsiRequest& request) override {
            const std::uint8_t control = input_.Byte();
            if (request.direction == carvisk::platform::ScsiDirection::In && request.buffer) {
                input_.Fill(request.buffer, request.transferLength);
            }
            request.delivered = (control & 0x10) == 0;
            request.scsiStatus = control & 3;
            return request.delivered ? Status::Ok : Status::IoError;
        }

    private:
        Input& input_;
    };

    Input& input_;
};

// Runs a sequence of card operations chosen by the input on one device, so later operations meet
// whatever state the earlier ones, failed ones included, left behind.
void CardOperations(Input& input, bool native) {
    FuzzReader reader(input);
    // The callbacks return a constant 0 and do nothing, so neither real time nor real waiting
    // enters a run.
    auto pacing = [] { return std::make_unique<carvisk::CReaderPacing>([] { return 0u; }, [](std::uint32_t) {}); };
    std::unique_ptr<carvisk::CVr22kDevice> device;
    if (native) {
        device = std::make_unique<carvisk::CNativeVr22kDevice>(reader, L"fuzz", pacing());
    } else {
        device = std::make_unique<carvisk::CVendorVr22kDevice>(reader, L"fuzz", pacing());
    }
    // Gets a plain pointer; the device stays with the unique_ptr above, which is declared first
    // and so destroyed last.
    carvisk::CVr22kIo io(device.get());
    // Room for the largest sector transfer below: 1 + 3 sectors, 2048 bytes.
    std::vector<std::uint8_t> buffer(4 * 512);
    const carvisk::CardSetting setting{0, 2, 0, 512};
    // At most 16 operations, which bounds the time of one input. The end of the input is checked
    // only between operations; one already running carries on with zeros.
    for (int step = 0; step < 16 && !input.Done(); ++step) {
        // The library's own error is a valid outcome and the loop goes on; an exception of another
        // type leaves the function and counts as a finding.
        try {
            switch (input.Byte() % 10) {
                case 0:
                    io.IdentifyCard(setting);
                    break;
                case 1:
                    io.ReadSectors(input.Byte(), 1 + input.Byte() % 4, buffer.data());
                    break;
                case 2:
                    io.WriteSectors(input.Byte(), 1 + input.Byte() % 4, buffer.data());
                    break;
                case 3:
                    io.GetCapacity();
                    break;
                case 4:
                    // The length stays between 1 and 17 bytes.
                    io.SendCommandGetResponse(input.Byte(), 0, 1 + input.Byte() % 17, buffer.data());
                    break;
                case 5:
                    io.MeasureCardSystemClock(1, 2, 3);
                    break;
                case 6:
                    io.VendorQuery(0, 0, true, false);
                    break;
                case 7:
                    io.WriteBlock(0, buffer.data());
                    break;
                case 8:
                    io.ResetDevice();
                    break;
                // Reached only by remainder 9.
                default:
                    io.IdentifyCardGetRegisters(setting, buffer.data());
                    break;
            }
        } catch (const carvisk::CError&) {
        }
    }
}

#ifdef __linux__
// Unlike a channel that builds well-formed status wrappers, this one takes signature, tag and all
// the rest from the input, so the transport's checks on them are exercised too.
class FuzzChannel final : public carvisk::platform::native::BulkOnlyChannel {
public:
    explicit FuzzChannel(Input& input) : input_(input) {}
    using Outcome = carvisk::platform::native::UsbOutcome;
    Outcome BulkOut(const std::uint8_t*, std::uint32_t length, std::uint32_t& transferred, std::uint32_t) override {
        const std::uint8_t control = input_.Byte();
        transferred = (control & 8) ? length / 2 : length;
        // The remainder keeps the cast value between 0 and 4. It shares its byte with the
        // short-transfer bit: 10 gives outcome 0 with half the length, 5 gives outcome 0 with all
        // of it.
        return static_cast<Outcome>(control % 5);
    }
    Outcome BulkIn(std::uint8_t* data, std::uint32_t length, std::uint32_t& transferred, std::uint32_t) override {
        const std::uint8_t control = input_.Byte();
        // The count is a single byte, so no read moves more than 255 bytes, and a 13-byte status
        // wrapper is whole when that byte is 13 or more. Only the moved bytes are written and
        // taken from the input.
        transferred = std::min<std::uint32_t>(length, input_.Byte());
        input_.Fill(data, transferred);
        return static_cast<Outcome>(control % 5);
    }
    Outcome ClearHalt(bool) override { return static_cast<Outcome>(input_.Byte() % 5); }
    Outcome MassStorageReset() override { return static_cast<Outcome>(input_.Byte() % 5); }

private:
    Input& input_;
};
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Input input(data + 1, size - 1);
    // A first byte of 8, for instance, leaves 3: card operations on the native device. That byte
    // is not part of the input the chosen part reads.
    switch (data[0] % 5) {
        case 0: {
            // Always a full record: a shorter input leaves zeros at its end, so the decoder never
            // reads beyond what it was given.
            std::uint8_t record[carvisk::vr22k::kDetailRecordBytes] = {};
            input.Fill(record, sizeof record);
            (void)carvisk::vr22k::DetailError(record);
            break;
        }
        case 1: {
            std::vector<std::uint8_t> registers(carvisk::CVr22kIo::kRegisterCopyBytes);
            input.Fill(registers.data(), registers.size());
            (void)carvisk::CVr22kIo::CapacityFromRegisters(registers.data());
            break;
        }
        case 2:
        case 3:
            CardOperations(input, data[0] % 5 == 3);
            break;
        // Remainder 4, which does nothing on platforms other than Linux.
        default: {
#ifdef __linux__
            FuzzChannel channel(input);
            // A fixed, valid command wrapper: signature, tag, a data length of 00 02 00 00 (512,
            // as the buffer below), 0x80 for data coming in, unit 0 and a 12-byte command block
            // left at zeros. With the tag constant, an input can hold a status wrapper that
            // matches it.
            const std::uint8_t cbw[31] = {'U', 'S', 'B', 'C', 0x08, 0x90, 0xF1, 0x81, 0x00, 0x02, 0, 0, 0x80, 0, 12};
            std::vector<std::uint8_t> buffer(512);
            CommandBlockResult result;
            (void)carvisk::platform::native::BulkOnlyCommand(channel, cbw, buffer.data(), 512, true, result);
#endif
            break;
        }
    }
    return 0;
}
