// Translation between the seam's SCSI request and the emulators' SCSI call, shared by the simulated
// volumes and the vendor reader's pass-through road.
#pragma once

#include <cstring>

#include "platform/platform.h"
#include "sim/scsi_call.h"

namespace carvisk::platform {

inline sim::ScsiCall ToScsiCall(const ScsiRequest& request) {
    sim::ScsiCall call;
    std::memcpy(call.cdb, request.cdb, sizeof call.cdb);
    call.cdbLength = request.cdbLength;
    call.direction = request.direction == ScsiDirection::In    ? sim::DataDirection::In
                     : request.direction == ScsiDirection::Out ? sim::DataDirection::Out
                                                               : sim::DataDirection::None;
    call.buffer = static_cast<std::uint8_t*>(request.buffer);
    call.length = request.transferLength;
    return call;
}

// Copies what the emulator answered into the request; Ok exactly when it was delivered.
inline Status FinishScsiRequest(const sim::ScsiCall& call, ScsiRequest& request) {
    request.delivered = call.delivered;
    request.scsiStatus = call.status;
    request.residual = call.residual;
    request.senseLength = call.senseLength;
    std::memcpy(request.sense, call.sense, call.senseLength);
    return call.delivered ? Status::Ok : Status::IoError;
}

}  // namespace carvisk::platform
