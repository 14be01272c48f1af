/*
 * Opens the simulated world's vendor readers on two roads, raw command blocks and SCSI
 * pass-through, both ending in the same shared sim::SimReader. A device path goes to OpenRoad,
 * which finds the reader and wraps it in that road's device; the device shares ownership, so it
 * stays usable after the service is gone. The name helpers turn the world's Windows path into the
 * name this system shows. Listing and opening use the same helper, so a listed name can be opened
 * again.
 */
#include "platform/sim/sim_readers.h"

#include "platform/sim/scsi_call_translation.h"

namespace carvisk::platform::simfs {
namespace {

class SimDriverRoadDevice final : public DriverRoadDevice {
public:
    explicit SimDriverRoadDevice(std::shared_ptr<sim::SimReader> reader) : reader_(std::move(reader)) {}

    Status SendCommandBlock(const std::uint8_t (&cbw)[31], void* data, std::uint32_t length, bool dataIn,
                            CommandBlockResult& result) override {
        // Cleared first, so a block that does not complete leaves no counts from an earlier call.
        result = {};
        const auto outcome = reader_->SendCommandBlock(cbw, static_cast<std::uint8_t*>(data), length, dataIn);
        if (!outcome.completed) return Status::IoError;
        result.transferred = outcome.transferred;
        // Asking for 512 bytes and moving 500 leaves a residue of 12. The device's own status
        // travels in the result, while the call returns Ok for any completed block.
        result.residue = length - outcome.transferred;
        result.status = outcome.status;
        return Status::Ok;
    }

    Status ResetPipe(int endpoint) override {
        // Index 0 is logged as EP 1 and index 1 as EP 2. The entry is added before the endpoint is
        // judged, so a refused reset is logged too, marked false.
        reader_->Log().Add({endpoint == 0 ? "RESET EP 1" : "RESET EP 2", 0, 0, Mode(), endpoint == 0 || endpoint == 1});
        return endpoint == 0 || endpoint == 1 ? Status::Ok : Status::InvalidArgument;
    }

    Status DriverVersion(std::uint32_t& version) override {
        version = reader_->Settings().driverVersion;
        return Status::Ok;
    }

private:
    int Mode() const { return reader_->Card() ? reader_->Card()->Mode() : 0; }

    std::shared_ptr<sim::SimReader> reader_;
};

class SimPassThroughDevice final : public PassThroughDevice {
public:
    explicit SimPassThroughDevice(std::shared_ptr<sim::SimReader> reader) : reader_(std::move(reader)) {}

    Status SendScsi(ScsiRequest& request) override {
        sim::ScsiCall call = ToScsiCall(request);
        reader_->SendScsi(call);
        return FinishScsiRequest(call, request);
    }

private:
    std::shared_ptr<sim::SimReader> reader_;
};

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    return text;
}

// Both roads reach the same emulated reader, named either way; `Device` is the road's device over it.
template <typename Device, typename Road>
Status OpenRoad(sim::World& world, const std::wstring& devicePath, std::unique_ptr<Road>& out) {
    auto reader = world.FindReader(devicePath);
    // Runs only when the direct lookup found nothing, and stops at the first reader whose name on
    // this system matches.
    for (std::size_t i = 0; !reader && i < world.readers.size(); ++i) {
        if (SameNameIgnoringCase(ReaderNameOnThisSystem(world.readers[i]->Settings().devicePath), devicePath)) {
            reader = world.readers[i];
        }
    }
    if (!reader) return Status::NotFound;
    out = std::make_unique<Device>(std::move(reader));
    return Status::Ok;
}

}  // namespace

std::wstring LinuxReaderName(const std::wstring& devicePath) {
    // \\?\usb#vid_1e3d&pid_2022#SERIAL#{interface class}
    const std::wstring prefix = L"\\\\?\\usb#vid_";
    if (devicePath.size() < prefix.size() || Lower(devicePath.substr(0, prefix.size())) != prefix) return devicePath;
    const std::size_t vid = prefix.size();
    const std::size_t pid = vid + 4;
    // For the path above, vid is 12, pid is 16 and serial is 26.
    const std::size_t serial = pid + 5 + 4 + 1;  // "&pid_" XXXX "#"
    // The length test must come first: substr throws past the end, and serial - 1 has to be a
    // valid index.
    if (devicePath.size() <= serial || Lower(devicePath.substr(pid, 5)) != L"&pid_" || devicePath[serial - 1] != L'#') {
        return devicePath;
    }
    const std::size_t serialEnd = devicePath.find(L'#', serial);
    if (serialEnd == std::wstring::npos || serialEnd == serial) return devicePath;
    const auto isHex = [](const std::wstring& digits) {
        for (wchar_t c : digits) {
            if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
        }
        return true;
    };
    // Lowered before the check because isHex accepts only a to f in lower case; VID_1E3D and
    // vid_1e3d thus give one name, while the serial keeps its case.
    const std::wstring vendor = Lower(devicePath.substr(vid, 4));
    const std::wstring product = Lower(devicePath.substr(pid + 5, 4));
    if (!isHex(vendor) || !isHex(product)) return devicePath;
    return L"usb:" + vendor + L":" + product + L":" + devicePath.substr(serial, serialEnd - serial);
}

std::wstring ReaderNameOnThisSystem(const std::wstring& devicePath) {
#ifdef _WIN32
    return devicePath;
#else
    return LinuxReaderName(devicePath);
#endif
}

Status SimReaderService::OpenDriverRoad(const std::wstring& devicePath, std::unique_ptr<DriverRoadDevice>& out) {
    return OpenRoad<SimDriverRoadDevice>(*world_, devicePath, out);
}

Status SimReaderService::OpenPassThrough(const std::wstring& devicePath, std::unique_ptr<PassThroughDevice>& out) {
    return OpenRoad<SimPassThroughDevice>(*world_, devicePath, out);
}

std::vector<std::wstring> SimReaderService::ListReaders() {
    std::vector<std::wstring> paths;
    for (const auto& reader : world_->readers) paths.push_back(ReaderNameOnThisSystem(reader->Settings().devicePath));
    return paths;
}

}  // namespace carvisk::platform::simfs
