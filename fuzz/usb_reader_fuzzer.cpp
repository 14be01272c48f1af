// libFuzzer target: whole vendor reader acquisitions on the Linux USB road (reader type 1), where
// every USB transfer's answer comes from the input: the outcome of each bulk transfer, clear halt
// and mass storage reset (ok, stall, time-out, no device, error), the bytes each moved (whole,
// short, none) and every data and status byte. Below the session runs the real bulk-only transport
// (wrapper out, data phase, status wrapper in, stall clearing, reset recovery) over a channel that
// stands where libusb does. Whatever the answers, the session ends with a result or its own error.
//
// Input: one byte of settings (bit 0: version 3, bits 1-3: the answer kinds), then per transfer a
// control byte: bits 0-2 the outcome (0 ok, 1 stall, 2 time-out, 3 no device, 4 error, else ok),
// bit 3 a short transfer whose length is the next byte. A 13-byte read is a status wrapper: built
// well-formed for the last command wrapper (the residue and the status from the next two bytes)
// unless bit 4 asks for raw bytes. Once the input is spent the reader is gone (no device).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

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

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Done() const { return pos_ >= size_; }
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    void Fill(std::uint8_t* out, std::size_t n) {
        const std::size_t take = std::min(n, size_ - std::min(pos_, size_));
        if (take != 0) std::memcpy(out, data_ + pos_, take);
        std::memset(out + take, 0, n - take);
        pos_ += take;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

UsbOutcome OutcomeOf(std::uint8_t control) {
    switch (control & 7) {
        case 1:
            return UsbOutcome::Stall;
        case 2:
            return UsbOutcome::Timeout;
        case 3:
            return UsbOutcome::NoDevice;
        case 4:
            return UsbOutcome::Error;
        default:
            return UsbOutcome::Ok;
    }
}

class FuzzChannel final : public carvisk::platform::native::BulkOnlyChannel {
public:
    explicit FuzzChannel(Input& input) : input_(input) {}

    UsbOutcome BulkOut(const std::uint8_t* data, std::uint32_t length, std::uint32_t& transferred,
                       std::uint32_t) override {
        if (input_.Done()) return UsbOutcome::NoDevice;
        if (length == 31 && std::memcmp(data, "USBC", 4) == 0) std::memcpy(tag_.data(), data + 4, 4);
        const std::uint8_t control = input_.Byte();
        transferred = Moved(control, length);
        return OutcomeOf(control);
    }

    UsbOutcome BulkIn(std::uint8_t* data, std::uint32_t length, std::uint32_t& transferred, std::uint32_t) override {
        if (input_.Done()) return UsbOutcome::NoDevice;
        const std::uint8_t control = input_.Byte();
        transferred = Moved(control, length);
        if (length == carvisk::platform::native::kStatusWrapperSize && (control & 0x10) == 0) {
            // A status wrapper that answers the last command: what it says is the input's.
            std::memcpy(data, "USBS", 4);
            std::memcpy(data + 4, tag_.data(), 4);
            const std::uint8_t residue = input_.Byte();
            std::memset(data + 8, 0, 4);
            data[8] = residue;
            data[12] = input_.Byte();
        } else {
            input_.Fill(data, transferred);
        }
        return OutcomeOf(control);
    }

    UsbOutcome ClearHalt(bool) override { return input_.Done() ? UsbOutcome::NoDevice : OutcomeOf(input_.Byte()); }
    UsbOutcome MassStorageReset() override { return input_.Done() ? UsbOutcome::NoDevice : OutcomeOf(input_.Byte()); }

private:
    std::uint32_t Moved(std::uint8_t control, std::uint32_t length) {
        return (control & 8) ? std::min<std::uint32_t>(length, input_.Byte()) : length;
    }

    Input& input_;
    std::array<std::uint8_t, 4> tag_{};
};

// Every reader opened on the USB road is the one the input answers for; the pass-through road is not
// this target's.
class FuzzReaders final : public carvisk::platform::ReaderService {
public:
    explicit FuzzReaders(Input& input) : input_(input) {}
    carvisk::platform::Status OpenDriverRoad(const std::wstring&,
                                             std::unique_ptr<carvisk::platform::DriverRoadDevice>& out) override {
        if (input_.Done()) return carvisk::platform::Status::NotFound;
        out = carvisk::platform::native::MakeBulkOnlyDriverRoad(std::make_unique<FuzzChannel>(input_));
        return carvisk::platform::Status::Ok;
    }
    carvisk::platform::Status OpenPassThrough(const std::wstring&,
                                              std::unique_ptr<carvisk::platform::PassThroughDevice>&) override {
        return carvisk::platform::Status::NotSupported;
    }

private:
    Input& input_;
};

// Files and volumes of a world without drives (the configuration is read from a real folder);
// readers from the input.
class FuzzBackend final : public carvisk::platform::Backend {
public:
    FuzzBackend(std::unique_ptr<carvisk::platform::Backend> files, Input& input)
        : files_(std::move(files)), readers_(input) {}
    carvisk::platform::FileService& Files() override { return files_->Files(); }
    carvisk::platform::VolumeService& Volumes() override { return files_->Volumes(); }
    carvisk::platform::ReaderService& Readers() override { return readers_; }
    const char* Name() const override { return "usb reader fuzz"; }

private:
    std::unique_ptr<carvisk::platform::Backend> files_;
    FuzzReaders readers_;
};

const fs::path& ConfigFile() {
    static const fs::path file = [] {
        std::string leaf = "carvisk-usb-reader-fuzz-";
        leaf += std::to_string(::getpid());
        const fs::path folder = fs::temp_directory_path() / leaf;
        fs::create_directories(folder);
        carvisk::test::WriteScrambledConfig(folder / "config",
                                            L"[Authorization]\r\nVendor ID=3;\r\n[SMART Entry]\r\n3=KDSMART3;\r\n");
        return folder / "config";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::shared_ptr<carvisk::sim::World> world = carvisk::sim::LoadWorldText(R"({"drives": []})", "");
    Input input(data + 1, size - 1);
    FuzzBackend backend(carvisk::platform::MakeSimBackendForWorld(world), input);
    carvisk::Session session(backend);
    session.SetSleeper([](std::uint32_t) {});
    carvisk::HostApi api(session);
    if (api.SetConfigPath(ConfigFile().string()) != 0) std::abort();
    api.SetDeviceName("usb:1:2");
    api.SetReaderType(1);
    api.SetSmartVersion((data[0] & 1) ? 3 : 2);
    api.SetFuncSel((data[0] >> 1) & 7);
    // Twice in one session: the second acquisition lets go of what the first one opened.
    for (int round = 0; round < 2 && !input.Done(); ++round) {
        (void)api.GetSmartInfo();
        if ((api.GetErrorCode() & 0xFFFFFFFFu) == 0xFFFEu) std::abort();  // only the library's own errors
        (void)api.GetMPVersion();
    }
    api.CloseDeviceHandle();
    return 0;
}
