#include "platform/sim/sim_readers.h"

#include "platform/sim/scsi_call_translation.h"

namespace carvisk::platform::simfs {
namespace {

class SimReaderDevice final : public ReaderDevice {
public:
    SimReaderDevice(std::shared_ptr<sim::SimReader> reader, ReaderRoad road)
        : reader_(std::move(reader)), road_(road) {}

    Status SendCommandBlock(const std::uint8_t (&cbw)[31], void* data, std::uint32_t length, bool dataIn,
                            CommandBlockResult& result) override {
        result = {};
        if (road_ != ReaderRoad::VendorDriver) return Status::NotSupported;
        const auto outcome = reader_->SendCommandBlock(cbw, static_cast<std::uint8_t*>(data), length, dataIn);
        if (!outcome.completed) return Status::IoError;
        result.transferred = outcome.transferred;
        result.residue = length - outcome.transferred;
        result.status = outcome.status;
        return Status::Ok;
    }

    Status ResetPipe(int endpoint) override {
        if (road_ != ReaderRoad::VendorDriver) return Status::NotSupported;
        reader_->Log().Add({endpoint == 0 ? "RESET EP 1" : "RESET EP 2", 0, 0, Mode(), endpoint == 0 || endpoint == 1});
        return endpoint == 0 || endpoint == 1 ? Status::Ok : Status::InvalidArgument;
    }

    Status DriverVersion(std::uint32_t& version) override {
        if (road_ != ReaderRoad::VendorDriver) return Status::NotSupported;
        version = reader_->Settings().driverVersion;
        return Status::Ok;
    }

    Status SendScsi(ScsiRequest& request) override {
        if (road_ != ReaderRoad::NativePassThrough) return Status::NotSupported;
        sim::ScsiCall call = ToScsiCall(request);
        reader_->SendScsi(call);
        return FinishScsiRequest(call, request);
    }

private:
    int Mode() const { return reader_->Card() ? reader_->Card()->Mode() : 0; }

    std::shared_ptr<sim::SimReader> reader_;
    ReaderRoad road_;
};

}  // namespace

Status SimReaderService::Open(const std::wstring& devicePath, ReaderRoad road, std::unique_ptr<ReaderDevice>& out) {
    auto reader = world_->FindReader(devicePath);
    if (!reader) return Status::NotFound;
    out = std::make_unique<SimReaderDevice>(std::move(reader), road);
    return Status::Ok;
}

std::vector<std::wstring> SimReaderService::ListReaders() {
    std::vector<std::wstring> paths;
    for (const auto& reader : world_->readers) paths.push_back(reader->Settings().devicePath);
    return paths;
}

}  // namespace carvisk::platform::simfs
