// Writes a seed for usb_reader_fuzzer: a whole successful acquisition through the simulated vendor
// reader, its answers encoded as the target reads them, so that fuzzing starts from a conversation
// that reaches the header and the detail tables instead of having to find one.
// Usage: usb_reader_seed SETTINGS CARD_JSON OUTPUT
//   SETTINGS: the target's first byte (bit 0: version 3, bits 1-3: the answer kinds), in decimal;
//   CARD_JSON: the reader's card as the simulated world takes it, e.g. {"capacity": 4194304}.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "library/host_api.h"
#include "library/session.h"
#include "platform/linux/bulk_only_transport.h"
#include "platform/linux/usb_reader_device.h"
#include "platform/sim/sim_backend.h"
#include "sim/world.h"
#include "tests/library/support/config_files.h"

namespace {

namespace fs = std::filesystem;
using carvisk::platform::native::UsbOutcome;

// Ends the run with status 1. The output file is opened only after the whole conversation has
// succeeded, so a failed run leaves no half-written seed behind.
[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "usb_reader_seed: %s\n", why);
    std::exit(1);
}

// Stands where libusb does: each command wrapper is carried out by the simulated reader, and every
// answer is given whole and written down as the fuzz target's control bytes and data.
class RecordingChannel final : public carvisk::platform::native::BulkOnlyChannel {
public:
    // Both references are kept, so the simulated reader and the seed buffer must outlive the
    // channel.
    RecordingChannel(carvisk::platform::DriverRoadDevice& reader, std::vector<std::uint8_t>& out)
        : reader_(reader), out_(out) {}

    // Takes the command wrapper and, for a command that sends data, the data phase after it. The
    // single 0 recorded for either is the target's control byte for a whole transfer with outcome
    // ok; the bytes sent are not recorded, because the target reads none for an outgoing transfer.
    UsbOutcome BulkOut(const std::uint8_t* data, std::uint32_t length, std::uint32_t& transferred,
                       std::uint32_t) override {
        out_.push_back(0);
        transferred = length;
        if (length == 31 && std::memcmp(data, "USBC", 4) == 0) {
            std::memcpy(cbw_, data, 31);
            // The wrapper holds the data length in bytes 8 to 11, lowest byte first: 00 02 00 00
            // is 512.
            const std::uint32_t dataLength = std::uint32_t{cbw_[8]} | std::uint32_t{cbw_[9]} << 8 |
                                             std::uint32_t{cbw_[10]} << 16 | std::uint32_t{cbw_[11]} << 24;
            // Bit 7 of the flags byte is set when the data phase runs from the reader to the host.
            in_ = (cbw_[12] & 0x80) != 0;
            buffer_.assign(dataLength, 0);
            dataPending_ = dataLength != 0;
            // A command that reads, or has no data, runs at once so that its answer is ready for
            // the next BulkIn. One that sends data has to wait until the next BulkOut has filled
            // the buffer.
            if (dataLength == 0 || in_) Execute();
            return UsbOutcome::Ok;
        }
        // Anything that is not a command wrapper must be the one outstanding data phase, in a
        // single transfer of exactly the announced length.
        if (!dataPending_ || length != buffer_.size()) Fail("an unexpected data phase out");
        std::memcpy(buffer_.data(), data, length);
        dataPending_ = false;
        Execute();
        return UsbOutcome::Ok;
    }

    // Whether data is still pending decides what a read means: the data phase if so, otherwise the
    // status wrapper. A 512-byte data phase adds 513 bytes to the seed (control byte and data), a
    // status wrapper 3 (control byte, residue, status).
    UsbOutcome BulkIn(std::uint8_t* data, std::uint32_t length, std::uint32_t& transferred, std::uint32_t) override {
        out_.push_back(0);
        transferred = length;
        if (!dataPending_) {
            if (length != carvisk::platform::native::kStatusWrapperSize) Fail("an unexpected read");
            // The target builds the residue from one input byte and zeroes the other three, so a
            // larger one could not be replayed.
            if (result_.residue > 255) Fail("a residue beyond one byte");
            // Residue before status: the target takes them from its input in this order.
            out_.push_back(static_cast<std::uint8_t>(result_.residue));
            out_.push_back(result_.status);
            std::memcpy(data, "USBS", 4);
            // The status wrapper repeats the tag of its command in bytes 4 to 7; the transport
            // matches an answer to its command by it.
            std::memcpy(data + 4, cbw_ + 4, 4);
            std::memset(data + 8, 0, 4);
            data[8] = static_cast<std::uint8_t>(result_.residue);
            data[12] = result_.status;
            return UsbOutcome::Ok;
        }
        // The target takes every 13-byte read for a status wrapper.
        if (length == carvisk::platform::native::kStatusWrapperSize) Fail("a data phase of a status wrapper's size");
        // The control byte already recorded promises a whole transfer, so a shorter answer would
        // put every later byte of the seed out of step.
        if (length != buffer_.size() || result_.transferred != length) Fail("a short data phase");
        std::memcpy(data, buffer_.data(), length);
        out_.insert(out_.end(), buffer_.begin(), buffer_.end());
        dataPending_ = false;
        return UsbOutcome::Ok;
    }

    // The target spends one input byte on each clear halt and each reset, so one 0 (ok) is
    // recorded here and in MassStorageReset to keep the two in step.
    UsbOutcome ClearHalt(bool) override {
        out_.push_back(0);
        return UsbOutcome::Ok;
    }
    UsbOutcome MassStorageReset() override {
        out_.push_back(0);
        return UsbOutcome::Ok;
    }

private:
    // Runs the stored wrapper on the simulated reader. The same buffer serves both directions: it
    // holds the data to send before the call, or the data received after it. The result is cleared
    // first so that nothing of the previous command's residue or status remains.
    void Execute() {
        result_ = {};
        if (reader_.SendCommandBlock(cbw_, buffer_.data(), static_cast<std::uint32_t>(buffer_.size()), in_, result_) !=
            carvisk::platform::Status::Ok) {
            Fail("the simulated reader refused a command");
        }
    }

    carvisk::platform::DriverRoadDevice& reader_;
    std::vector<std::uint8_t>& out_;
    // Kept beyond BulkOut, as a command that sends data runs one transfer later and the status
    // wrapper needs the tag.
    std::uint8_t cbw_[31] = {};
    bool in_ = false;
    bool dataPending_ = false;
    std::vector<std::uint8_t> buffer_;
    carvisk::platform::CommandBlockResult result_;
};

class RecordingReaders final : public carvisk::platform::ReaderService {
public:
    RecordingReaders(carvisk::platform::ReaderService& sim, std::vector<std::uint8_t>& out) : sim_(sim), out_(out) {}
    carvisk::platform::Status OpenDriverRoad(const std::wstring&,
                                             std::unique_ptr<carvisk::platform::DriverRoadDevice>& out) override {
        // The name asked for is ignored: whatever the session opens, it gets the reader that main
        // puts into the world under the path VR.
        const carvisk::platform::Status status = sim_.OpenDriverRoad(L"VR", simDevice_);
        if (status != carvisk::platform::Status::Ok) return status;
        // The channel refers to the device held in simDevice_, which therefore has to stay in
        // place while the returned device is in use.
        out = carvisk::platform::native::MakeBulkOnlyDriverRoad(std::make_unique<RecordingChannel>(*simDevice_, out_));
        return carvisk::platform::Status::Ok;
    }
    // The conversations recorded are the USB road's.
    carvisk::platform::Status OpenPassThrough(const std::wstring&,
                                              std::unique_ptr<carvisk::platform::PassThroughDevice>&) override {
        return carvisk::platform::Status::NotSupported;
    }

private:
    carvisk::platform::ReaderService& sim_;
    std::vector<std::uint8_t>& out_;
    std::unique_ptr<carvisk::platform::DriverRoadDevice> simDevice_;
};

class RecordingBackend final : public carvisk::platform::Backend {
public:
    RecordingBackend(std::unique_ptr<carvisk::platform::Backend> sim, std::vector<std::uint8_t>& out)
        : sim_(std::move(sim)), readers_(sim_->Readers(), out) {}
    carvisk::platform::FileService& Files() override { return sim_->Files(); }
    carvisk::platform::VolumeService& Volumes() override { return sim_->Volumes(); }
    carvisk::platform::ReaderService& Readers() override { return readers_; }
    const char* Name() const override { return "usb reader seed"; }

private:
    // Declared before readers_, which is built from this backend's reader service and refers to
    // it: members are initialised in this order and destroyed in reverse.
    std::unique_ptr<carvisk::platform::Backend> sim_;
    RecordingReaders readers_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) Fail("usage: usb_reader_seed SETTINGS CARD_JSON OUTPUT");
    // Decimal 7, for example, is binary 111: version 3 and answer kinds 3.
    const auto settings = static_cast<std::uint8_t>(std::atoi(argv[1]));
    // The process number keeps runs at the same time from sharing a folder.
    const fs::path folder = fs::temp_directory_path() / ("carvisk-usb-reader-seed-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    carvisk::test::WriteScrambledConfig(folder / "config",
                                        L"[Authorization]\r\nVendor ID=3;\r\n[SMART Entry]\r\n3=KDSMART3;\r\n");
    // The card argument is pasted in as it stands, so it has to be one complete JSON value.
    const auto world = carvisk::sim::LoadWorldText(
        std::string(R"({"drives": [], "readers": [{"devicePath": "VR", "card": )") + argv[2] + "}]}", folder.string());

    // The settings byte comes first, as the target reads it; the recording channel appends the
    // rest through a reference, so the vector is declared before the backend.
    std::vector<std::uint8_t> seed{settings};
    RecordingBackend backend(carvisk::platform::MakeSimBackendForWorld(world), seed);
    carvisk::Session session(backend);
    // Waiting is replaced by nothing, as in the target.
    session.SetSleeper([](std::uint32_t) {});
    carvisk::HostApi api(session);
    // From here the set-up has to match the target's, configuration text included: a different
    // setting could change the sequence of transfers, and the recorded answers would then meet the
    // wrong requests.
    if (api.SetConfigPath((folder / "config").string()) != 0) Fail("the configuration did not load");
    api.SetDeviceName("usb:1:2");
    api.SetReaderType(1);
    api.SetSmartVersion((settings & 1) ? 3 : 2);
    api.SetFuncSel((settings >> 1) & 7);
    // As the target's first round: the reading, then the MP version.
    if (api.GetSmartInfo() != 0) {
        std::fprintf(stderr, "%s\n", api.GetErrorMessage());
        Fail("the acquisition failed");
    }
    (void)api.GetMPVersion();
    // Closed before the seed is written, so a transfer made while closing would still be recorded.
    api.CloseDeviceHandle();
    fs::remove_all(folder);
    std::ofstream(argv[3], std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    std::printf("%zu bytes\n", seed.size());
    return 0;
}
