/*
 * Turns a filled command record into a platform request, copying the command bytes but passing on
 * the caller's data buffer and timeout as given.
 */
#include "common/cbw_param.h"

#include <algorithm>

namespace carvisk {

platform::ScsiRequest MakeScsiRequest(const CCbwParam& record, void* buffer, std::uint32_t timeoutSeconds) {
    platform::ScsiRequest request;
    const std::uint8_t length = static_cast<std::uint8_t>(record.CommandLength());
    // The clamp keeps the copy below inside the request's cdb array.
    request.cdbLength = std::min<std::uint8_t>(length, sizeof(request.cdb));
    std::copy_n(record.CommandBytes(), request.cdbLength, request.cdb);
    if (record.Direction() == CCbwParam::kDirectionIn) {
        request.direction = platform::ScsiDirection::In;
    } else {
        // Data out and no data phase share one direction value, so the transfer length decides
        // between them.
        request.direction = record.TransferLength() != 0 ? platform::ScsiDirection::Out : platform::ScsiDirection::None;
    }
    request.buffer = buffer;
    request.transferLength = record.TransferLength();
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

}  // namespace carvisk
