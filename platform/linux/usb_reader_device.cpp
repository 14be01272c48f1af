/*
 * Opens a USB card reader as a mass-storage bulk-only channel through libusb and wraps such a
 * channel as a driver-road device. OpenUsbReaderChannel parses the path, walks the attached
 * devices, and hands a match to Claim, which checks for mounts and other users before it detaches
 * the kernel driver and claims the interface. The resulting channel owns the libusb context and
 * handle, and its destructor undoes those steps in reverse. The wrapper knows nothing of libusb:
 * it forwards command blocks and pipe resets to whatever channel it owns, so it is built even
 * where libusb is absent.
 */
#include "platform/linux/usb_reader_device.h"

#ifdef CARVISK_HAVE_LIBUSB
#include <libusb.h>
#endif

#include "platform/linux/disk_claim.h"
#include "platform/linux/usb_reader_path.h"

namespace carvisk::platform::native {
namespace {

class BulkOnlyDriverRoadDevice final : public DriverRoadDevice {
public:
    explicit BulkOnlyDriverRoadDevice(std::unique_ptr<BulkOnlyChannel> channel) : channel_(std::move(channel)) {}

    // The array reference fixes the wrapper at 31 bytes, the size of a bulk-only command block
    // wrapper, at compile time. Status phase and residue handling are left to BulkOnlyCommand.
    Status SendCommandBlock(const std::uint8_t (&cbw)[31], void* data, std::uint32_t length, bool dataIn,
                            CommandBlockResult& result) override {
        return BulkOnlyCommand(*channel_, cbw, data, length, dataIn, result);
    }

    // "EP 1" is the whole reset recovery, so a caller resetting the pipes never clears bulk-out
    // before bulk-in; "EP 2" clears the in endpoint once more.
    Status ResetPipe(int endpoint) override {
        // Pipes are counted from 0 here: 0 is "EP 1" and 1 is "EP 2". Any other number is refused
        // before the channel is touched.
        if (endpoint == 0) return BulkOnlyResetRecovery(*channel_);
        if (endpoint != 1) return Status::InvalidArgument;
        const UsbOutcome outcome = channel_->ClearHalt(true);
        // A reader that has been unplugged is told apart from a failed transfer; a stall or a
        // timeout of the clear request ends as IoError.
        if (outcome == UsbOutcome::NoDevice) return Status::NotFound;
        return outcome == UsbOutcome::Ok ? Status::Ok : Status::IoError;
    }

    Status DriverVersion(std::uint32_t&) override { return Status::NotSupported; }

private:
    std::unique_ptr<BulkOnlyChannel> channel_;
};

#ifdef CARVISK_HAVE_LIBUSB

constexpr std::uint8_t kMassStorageClass = 0x08;
constexpr std::uint8_t kBulkOnlyProtocol = 0x50;
constexpr std::uint8_t kMassStorageResetRequest = 0xFF;
constexpr std::uint8_t kClassRequestToInterface = 0x21;  // host to device, class, interface
constexpr std::uint32_t kControlTimeoutMs = 5000;

// Stall stays separate from the general error because a halted endpoint needs ClearHalt before it
// carries data again, and NoDevice because ResetPipe turns it into NotFound. Codes without a case,
// such as an overflow, become Error.
UsbOutcome OutcomeOf(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return UsbOutcome::Ok;
        case LIBUSB_ERROR_PIPE:
            return UsbOutcome::Stall;
        case LIBUSB_ERROR_TIMEOUT:
            return UsbOutcome::Timeout;
        case LIBUSB_ERROR_NO_DEVICE:
            return UsbOutcome::NoDevice;
        default:
            return UsbOutcome::Error;
    }
}

// Used for the set-up steps (open, port lookup, detach, claim), where the caller needs a reason
// rather than a transfer outcome. LIBUSB_ERROR_BUSY means that someone else holds the interface,
// hence InUse.
Status StatusOf(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return Status::Ok;
        case LIBUSB_ERROR_ACCESS:
            return Status::AccessDenied;
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND:
            return Status::NotFound;
        case LIBUSB_ERROR_BUSY:
            return Status::InUse;
        case LIBUSB_ERROR_NO_MEM:
            return Status::NoMemory;
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return Status::NotSupported;
        default:
            return Status::IoError;
    }
}

// The mass-storage bulk-only interface of a device and its two bulk endpoints.
struct MassStorageInterface {
    // A negative number means "not found yet" and steers the search loops. Zero can stand for a
    // missing bulk endpoint because endpoint 0 is the control endpoint.
    int number = -1;
    std::uint8_t in = 0, out = 0;
};

// Takes the first mass-storage, bulk-only setting of the active configuration that has a bulk
// endpoint in each direction. `found` must come in with its number still negative, or the loops do
// not run and the old value counts as a hit.
bool FindMassStorageInterface(libusb_device* device, MassStorageInterface& found) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS || !config) return false;
    for (int i = 0; i < config->bNumInterfaces && found.number < 0; ++i) {
        const libusb_interface& interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting && found.number < 0; ++a) {
            const libusb_interface_descriptor& setting = interface.altsetting[a];
            if (setting.bInterfaceClass != kMassStorageClass || setting.bInterfaceProtocol != kBulkOnlyProtocol) {
                continue;
            }
            MassStorageInterface candidate;
            for (int e = 0; e < setting.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
                // The low two bits of bmAttributes hold the transfer type; interrupt endpoints and
                // the like are passed over.
                if ((endpoint.bmAttributes & 0x03) != LIBUSB_TRANSFER_TYPE_BULK) continue;
                // The top address bit gives the direction: 0x81 is an in endpoint, 0x02 an out
                // endpoint. The address is stored with that bit, as libusb expects it in a
                // transfer.
                if (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
                    candidate.in = endpoint.bEndpointAddress;
                } else {
                    candidate.out = endpoint.bEndpointAddress;
                }
            }
            if (candidate.in != 0 && candidate.out != 0) {
                candidate.number = setting.bInterfaceNumber;
                found = candidate;
            }
        }
    }
    // The descriptor is freed on the way out of both a hit and a miss; `found` holds copied
    // numbers, so nothing points into it afterwards.
    libusb_free_config_descriptor(config);
    return found.number >= 0;
}

// Owns the context and the open handle from construction on, with the interface already claimed.
// `reattach` records whether Claim took the interface from a kernel driver.
class LibusbChannel final : public BulkOnlyChannel {
public:
    LibusbChannel(libusb_context* context, libusb_device_handle* handle, MassStorageInterface interface, bool reattach)
        : context_(context), handle_(handle), interface_(interface), reattach_(reattach) {}

    ~LibusbChannel() override {
        // The order matters: the kernel driver cannot bind while the interface is claimed, both
        // calls need the open handle, and the handle must be closed before its context goes.
        libusb_release_interface(handle_, interface_.number);
        // usb-storage takes the reader back, so its disk appears again as it was before.
        if (reattach_) libusb_attach_kernel_driver(handle_, interface_.number);
        libusb_close(handle_);
        libusb_exit(context_);
    }

    UsbOutcome BulkOut(const std::uint8_t* data, std::uint32_t length, std::uint32_t& transferred,
                       std::uint32_t timeoutMs) override {
        // libusb has one non-const buffer parameter for both directions; for an out endpoint it
        // just reads the buffer, so the cast does not lead to a write.
        return Bulk(interface_.out, const_cast<std::uint8_t*>(data), length, transferred, timeoutMs);
    }
    UsbOutcome BulkIn(std::uint8_t* data, std::uint32_t length, std::uint32_t& transferred,
                      std::uint32_t timeoutMs) override {
        return Bulk(interface_.in, data, length, transferred, timeoutMs);
    }
    UsbOutcome ClearHalt(bool inEndpoint) override {
        return OutcomeOf(libusb_clear_halt(handle_, inEndpoint ? interface_.in : interface_.out));
    }
    UsbOutcome MassStorageReset() override {
        // The class reset carries no data: the value is 0 and the index names the interface. A
        // control transfer returns the byte count, so 0 is success here and a negative code is a
        // failure.
        const int code =
            libusb_control_transfer(handle_, kClassRequestToInterface, kMassStorageResetRequest, 0,
                                    static_cast<std::uint16_t>(interface_.number), nullptr, 0, kControlTimeoutMs);
        return code < 0 ? OutcomeOf(code) : UsbOutcome::Ok;
    }

private:
    UsbOutcome Bulk(std::uint8_t endpoint, std::uint8_t* data, std::uint32_t length, std::uint32_t& transferred,
                    std::uint32_t timeoutMs) {
        int moved = 0;
        const int code = libusb_bulk_transfer(handle_, endpoint, data, static_cast<int>(length), &moved, timeoutMs);
        // The count is reported on failure too, since a transfer that times out may have moved
        // part of the data.
        transferred = moved < 0 ? 0 : static_cast<std::uint32_t>(moved);
        return OutcomeOf(code);
    }

    libusb_context* context_;
    libusb_device_handle* handle_;
    MassStorageInterface interface_;
    bool reattach_;
};

// Compares what can be read without opening the device. A serial number needs an open handle, so
// SerialMatches checks it later.
bool Matches(libusb_device* device, const UsbReaderAddress& address, const libusb_device_descriptor& descriptor) {
    if (address.kind == UsbReaderAddress::Kind::BusAddress) {
        return libusb_get_bus_number(device) == address.bus && libusb_get_device_address(device) == address.address;
    }
    return descriptor.idVendor == address.vendorId && descriptor.idProduct == address.productId;
}

bool SerialMatches(libusb_device_handle* handle, const libusb_device_descriptor& descriptor,
                   const std::string& serial) {
    if (serial.empty()) return true;
    // Index 0 means that the device has no serial string, so it cannot satisfy a path that asks
    // for one.
    if (descriptor.iSerialNumber == 0) return false;
    unsigned char text[256] = {};
    const int length = libusb_get_string_descriptor_ascii(handle, descriptor.iSerialNumber, text, sizeof text);
    // A negative length is a libusb error and counts as no match. The string is built from the
    // length, not from a terminator.
    return length > 0 && serial == std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

// Claims the reader's mass-storage interface on an opened handle; refuses while a volume is mounted.
Status Claim(libusb_device* device, libusb_device_handle* handle, MassStorageInterface& interface, bool& reattach) {
    if (!FindMassStorageInterface(device, interface)) return Status::NotSupported;
    // USB allows at most seven ports in a chain, so eight entries hold any depth.
    std::uint8_t ports[8] = {};
    const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    if (depth < 0) return StatusOf(depth);
    const std::string name =
        UsbSysfsName(libusb_get_bus_number(device), std::vector<std::uint8_t>(ports, ports + depth));
    // Detaching usb-storage would pull the disk away from a mounted file system; a reader whose
    // disks cannot all be seen is refused too.
    const std::optional<std::vector<DeviceNumber>> below = BlockDevicesOfUsbDevice("/sys", name);
    // No list means that sysfs was not walked whole, which differs from an empty list: a reader
    // without block devices may be claimed.
    if (!below) return Status::AccessDenied;
    if (AnyMounted(*below, ReadMountInfo())) return Status::InUse;
    // Nor what this process cannot see: a mount in another namespace, a device stacked on a disk.
    for (const DeviceNumber device : *below) {
        DeviceNumber disk;
        std::string diskName;
        // Partitions resolve to a different parent and are skipped here; the busy test runs once
        // for each whole disk in the list.
        if (ResolveParentDisk("/sys", device, disk, diskName) == Status::Ok && disk == device &&
            !WhyUnmountedDiskIsBusy("/sys", disk, diskName).empty()) {
            return Status::InUse;
        }
    }
    reattach = false;
    // Just the answer 1 means that a kernel driver is bound; 0 and error codes go straight to the
    // claim, which then decides.
    if (libusb_kernel_driver_active(handle, interface.number) == 1) {
        const int code = libusb_detach_kernel_driver(handle, interface.number);
        if (code != LIBUSB_SUCCESS) return StatusOf(code);
        reattach = true;
    }
    const int code = libusb_claim_interface(handle, interface.number);
    if (code != LIBUSB_SUCCESS) {
        // A failed claim gives the interface back to the kernel driver, so the caller has nothing
        // to undo except closing the handle.
        if (reattach) libusb_attach_kernel_driver(handle, interface.number);
        return StatusOf(code);
    }
    return Status::Ok;
}

#endif  // CARVISK_HAVE_LIBUSB

}  // namespace

std::unique_ptr<DriverRoadDevice> MakeBulkOnlyDriverRoad(std::unique_ptr<BulkOnlyChannel> channel) {
    return std::make_unique<BulkOnlyDriverRoadDevice>(std::move(channel));
}

// `out` must be empty on entry, because both the loop and the final result test it to see whether
// a channel was made.
Status OpenUsbReaderChannel(const std::string& path, [[maybe_unused]] std::unique_ptr<BulkOnlyChannel>& out) {
    UsbReaderAddress address;
    if (!ParseUsbReaderPath(path, address)) return Status::InvalidArgument;
#ifdef CARVISK_HAVE_LIBUSB
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) return Status::NotSupported;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    Status status = Status::NotFound;
    // If the list could not be fetched, count is negative, the loop is skipped and NotFound
    // stands.
    for (ssize_t i = 0; i < count && !out; ++i) {
        libusb_device* device = list[i];
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) continue;
        if (!Matches(device, address, descriptor)) continue;
        libusb_device_handle* handle = nullptr;
        const int code = libusb_open(device, &handle);
        if (code != LIBUSB_SUCCESS) {
            // The failure is remembered but the search goes on: with two readers of the same ID,
            // the second may still open. If none does, the caller gets this reason instead of
            // NotFound.
            status = StatusOf(code);
            continue;
        }
        if (!SerialMatches(handle, descriptor, address.serial)) {
            libusb_close(handle);
            continue;
        }
        MassStorageInterface interface;
        bool reattach = false;
        status = Claim(device, handle, interface, reattach);
        if (status != Status::Ok) {
            libusb_close(handle);
            break;  // the reader was found: its refusal is the answer
        }
        // Context and handle now belong to the channel, whose destructor closes them.
        out = std::make_unique<LibusbChannel>(context, handle, interface, reattach);
    }
    // Dropping the list's device references is harmless to an open handle, which holds its own.
    // This has to come before libusb_exit.
    if (list) libusb_free_device_list(list, 1);
    if (!out) libusb_exit(context);
    return out ? Status::Ok : status;
#else
    return Status::NotSupported;
#endif
}

}  // namespace carvisk::platform::native
