#include "platform/sim/sim_readers.h"

#include <cstring>

namespace carvisk::platform::simfs {
namespace {

class SimReaderDevice final : public ReaderDevice {
public:
    SimReaderDevice(std::shared_ptr<sim::SimReader> reader, ReaderRoad road) : reader_(std::move(reader)), road_(road) {}

    Status SendCommandBlock(const std::uint8_t (&cbw)[31], void* data, std::uint32_t length, bool dataIn) override {
        if (road_ != ReaderRoad::VendorDriver) return Status::NotSupported;
        return reader_->SendCommandBlock(cbw, static_cast<std::uint8_t*>(data), length, dataIn) ? Status::Ok
                                                                                                 : Status::IoError;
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
        sim::ScsiCall call;
        std::memcpy(call.cdb, request.cdb, sizeof call.cdb);
        call.cdbLength = request.cdbLength;
        call.direction = request.direction == ScsiDirection::In    ? sim::DataDirection::In
                         : request.direction == ScsiDirection::Out ? sim::DataDirection::Out
                                                                   : sim::DataDirection::None;
        call.buffer = static_cast<std::uint8_t*>(request.buffer);
        call.length = request.transferLength;
        reader_->SendScsi(call);
        request.delivered = call.delivered;
        request.scsiStatus = call.status;
        request.senseLength = call.senseLength;
        std::memcpy(request.sense, call.sense, call.senseLength);
        return call.delivered ? Status::Ok : Status::IoError;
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

}  // namespace carvisk::platform::simfs
