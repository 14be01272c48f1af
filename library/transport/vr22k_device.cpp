/*
 * Carries command records to the reader over either road and turns failures into errors. Send
 * calls the road's Transfer; a false result leads to a second transfer that fetches the detail
 * record, and a good one may be paced. Each road's constructor opens its device, so a constructed
 * object starts open, but Close can leave it without a handle and both Transfer methods allow for
 * that. The reader service is held by reference and must outlive the device.
 */
#include "library/transport/vr22k_device.h"

#include <algorithm>

#include "common/error_codes.h"
#include "library/transport/vr22k_commands.h"
#include "library/transport/vr22k_errors.h"

namespace carvisk {
namespace {

constexpr std::uint32_t kResetSettleMs = 100;

// Pacing() dereferences without a check, so a null argument is replaced here.
std::unique_ptr<CReaderPacing> PacingOrDefault(std::unique_ptr<CReaderPacing> pacing) {
    return pacing ? std::move(pacing) : std::make_unique<CReaderPacing>();
}

std::wstring OpenFailureMessage(platform::Status status) {
    std::wstring message = L"[Reader Lost]: Cannot open USB device.";
    // The one refusal a user can act on gets its reason; every other stays the plain text.
    if (status == platform::Status::InUse) message += L" A volume of the reader is mounted: unmount it first.";
    return message;
}

}  // namespace

CVr22kDevice::CVr22kDevice(platform::ReaderService& readers, std::wstring path, std::unique_ptr<CReaderPacing> pacing)
    : readers_(readers), path_(std::move(path)), pacing_(PacingOrDefault(std::move(pacing))) {}

// Does not call Close: CloseRoad is pure virtual here, and the subclass with its handle is already
// destroyed.
CVr22kDevice::~CVr22kDevice() = default;

void CVr22kDevice::Open() {
    // Drops the old handle first, so a reopen never competes with it.
    Close();
    const platform::Status status = OpenRoad(readers_, path_);
    if (status != platform::Status::Ok || !IsOpen()) {
        Close();  // a device handed out beside a failure is not kept
        throw CError(vr22k::code::kReaderLost, OpenFailureMessage(status));
    }
}

// The pause follows success only, because RaiseDetailError never returns.
void CVr22kDevice::Send(CVr22kCbw& record, void* data, bool pace) {
    if (!Transfer(record, data)) RaiseDetailError();
    if (pace) pacing_->Pace();
}

// Calls Transfer directly; going through Send would make a failed fetch ask for its own detail
// error again without end.
void CVr22kDevice::RaiseDetailError() {
    CVr22kCbw record = vr22k::DetailError();
    std::uint8_t detail[vr22k::kDetailRecordBytes] = {};
    if (!Transfer(record, detail)) throw CError(vr22k::code::kUsbTransaction, L" Fail to get detail error.");
    throw vr22k::DetailError(detail);
}

CVendorVr22kDevice::CVendorVr22kDevice(platform::ReaderService& readers, std::wstring path,
                                       std::unique_ptr<CReaderPacing> pacing)
    : CVr22kDevice(readers, std::move(path), std::move(pacing)) {
    // Opened here and not in the base constructor, where the call to OpenRoad could not reach this
    // class.
    Open();
}

platform::Status CVendorVr22kDevice::OpenRoad(platform::ReaderService& readers, const std::wstring& path) {
    return readers.OpenDriverRoad(path, handle_);
}

bool CVendorVr22kDevice::Transfer(CVr22kCbw& record, void* data) {
    platform::DriverRoadDevice* handle = handle_.get();
    // On a closed device Send then fails to fetch the detail record too, and ends in " Fail to get
    // detail error.".
    if (!handle) return false;
    const CVr22kCbw::Wrapper& wrapper = record.Encode();
    std::uint8_t cbw[CVr22kCbw::kWrapperSize] = {};
    std::copy(wrapper.begin(), wrapper.end(), cbw);
    platform::CommandBlockResult result;
    const std::uint32_t length = record.TransferLength();
    const bool in = record.Direction() == CVr22kCbw::kDirectionIn;
    // A delivered block is not enough: the result must also pass for the full transfer length.
    return handle->SendCommandBlock(cbw, data, length, in, result) == platform::Status::Ok && result.Passed(length);
}

void CVendorVr22kDevice::ResetDevice() {
    platform::DriverRoadDevice* handle = handle_.get();
    if (!handle || handle->ResetPipe(kPipeEp1) != platform::Status::Ok) {
        throw CError(vr22k::code::kReaderLost, L"[Reader Lost] : Reset USB EP 1 pipe.");
    }
    if (handle->ResetPipe(kPipeEp2) != platform::Status::Ok) {
        throw CError(vr22k::code::kReaderLost, L"[Reader Lost] : Reset USB EP 2 pipe.");
    }
    // Gives the reader time to settle after both pipes were reset.
    Pacing().Sleep(kResetSettleMs);
}

std::uint16_t CVendorVr22kDevice::GetDriverVersion() {
    platform::DriverRoadDevice* handle = handle_.get();
    std::uint32_t version = 0;
    if (!handle || handle->DriverVersion(version) != platform::Status::Ok) {
        throw CError(vr22k::code::kReaderLost, L"[Reader Lost] : Fail to get driver version.");
    }
    // Keeps the low 16 bits: 0x00010203 becomes 0x0203.
    return static_cast<std::uint16_t>(version);
}

CNativeVr22kDevice::CNativeVr22kDevice(platform::ReaderService& readers, std::wstring path,
                                       std::unique_ptr<CReaderPacing> pacing)
    : CVr22kDevice(readers, std::move(path), std::move(pacing)) {
    Open();
}

CNativeVr22kDevice::~CNativeVr22kDevice() { Close(); }

platform::Status CNativeVr22kDevice::OpenRoad(platform::ReaderService& readers, const std::wstring& path) {
    return readers.OpenPassThrough(path, handle_);
}

// Repeats only calls that were not delivered. A delivered command returns at once even if the
// reader refused it, so Send can fetch the detail error and the command is not carried out twice.
bool CNativeVr22kDevice::Transfer(CVr22kCbw& record, void* data) {
    platform::ScsiRequest request = MakeScsiRequest(record, data, kTimeoutSeconds);
    for (int call = 1; call <= kPassThroughCalls; ++call) {
        platform::PassThroughDevice* handle = handle_.get();
        if (handle && handle->SendScsi(request) == platform::Status::Ok && request.delivered) {
            // A good status with bytes left over is a short transfer, and short is failed: a half-read
            // sector 0 taken as whole would later be written back over the card's partition table.
            return request.scsiStatus == 0 && request.residual == 0;
        }
        // No pause after the last call, so ten failures add nine pauses, 900 ms.
        if (call < kPassThroughCalls) Pacing().Sleep(kRetryPauseMs);
    }
    // Thrown rather than returned as false, so Send does not go on to ask for a detail record.
    throw CError(error_text::kNativeScsiCommand);
}

}  // namespace carvisk
