/*
 * Plays a USB card reader to libusb inside a umockdev testbed: device records describe it in
 * sysfs, and an ioctl handler on its device node stands in for the kernel. A submitted URB goes
 * through Submit to the control, bulk OUT or bulk IN routine, which moves a bulk-only state
 * machine (wrapper, data, status) and queues a finished result; a later reap ioctl writes that
 * result into the caller's URB. Command blocks are run by the simulated reader, and planned faults
 * bend the answers for a given wrapper number. One mutex, taken at the ioctl entry and in the
 * public accessors, guards the shared state.
 */
#include "usb_reader_testbed.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "system_disk_record.h"

namespace carvisk::test {
namespace {

// Endpoint addresses as they stand in the descriptors; bit 0x80 marks the IN direction, which the
// handler tests to tell the two halts apart.
constexpr std::uint8_t kOut = 0x01, kIn = 0x82;

// Each byte is widened to 32 bits before its shift, so a top byte of 0x80 or more cannot run into
// the sign of an int. The bytes 00 02 00 00 give 0x200, or 512.
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Two digits and the terminating zero that snprintf writes.
    char two[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

// Device descriptor, then the configuration: one interface, mass storage, SCSI, bulk-only, with a
// bulk OUT endpoint 0x01 and a bulk IN endpoint 0x82 of 512 bytes.
std::vector<std::uint8_t> Descriptors() {
    // The lengths inside must follow any change: 0x12 is the 18 bytes of the device descriptor,
    // and 0x20 is the 32 bytes of the whole configuration (9 + 9 + 7 + 7). The 0x01, 0x02, 0x03
    // near the end of the device descriptor are the string indexes that StringDescriptor answers.
    return {0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, kReaderVendorId & 0xFF, kReaderVendorId >> 8,
            kReaderProductId & 0xFF, kReaderProductId >> 8, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01,
            // configuration
            0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32,
            // interface 0: class 8, subclass 6, protocol 0x50
            0x09, 0x04, 0x00, 0x00, 0x02, 0x08, 0x06, 0x50, 0x00,
            // endpoints
            0x07, 0x05, kOut, 0x02, 0x00, 0x02, 0x00, 0x07, 0x05, kIn, 0x02, 0x00, 0x02, 0x00};
}

// String descriptors: 0 the language list, 3 the serial.
std::vector<std::uint8_t> StringDescriptor(std::uint8_t index) {
    if (index == 0) return {0x04, 0x03, 0x09, 0x04};
    // An index other than 0, 1 and 3 gets the product text, so a string request does not fail here
    // for an unknown index.
    const std::string text = index == 3 ? kReaderSerial : index == 1 ? "Carvisk" : "Card Reader";
    // The first byte counts the whole descriptor, header included: the 11 characters of the serial
    // give 2 + 22 = 24. It is a single byte, so the text has to stay at 126 characters or fewer.
    std::vector<std::uint8_t> d = {static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
    // USB strings are UTF-16LE; for ASCII text that is the character followed by a zero byte.
    for (char c : text) {
        d.push_back(static_cast<std::uint8_t>(c));
        d.push_back(0);
    }
    return d;
}

constexpr const char* kUsbPath = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";

}  // namespace

std::string ReaderDeviceRecord(bool storageBound) {
    // Vendor, product, bus and device numbers are spelled out in these literals, so they have to
    // change together with the constants in the header and with the node path used by the
    // constructor and Recording. In attribute lines the escaped \n belongs to the value, while the
    // real newline ends the record line.
    const std::string usb = std::string("P: ") + kUsbPath +
                            "\nN: bus/usb/001/005\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
                            "E: BUSNUM=001\nE: DEVNUM=005\nE: DEVNAME=/dev/bus/usb/001/005\n"
                            "E: ID_VENDOR_ID=1e3d\nE: ID_MODEL_ID=2022\nE: ID_SERIAL_SHORT=" +
                            kReaderSerial +
                            "\nA: busnum=1\\n\nA: devnum=5\\n\nA: bConfigurationValue=1\\n\nA: speed=480\\n\n"
                            "A: idVendor=1e3d\\n\nA: idProduct=2022\\n\nA: serial=" +
                            kReaderSerial + "\\n\nH: descriptors=" + Hex(Descriptors()) + "\n";
    std::string record;
    // The children come before their parents: partition, disk, SCSI device, interface, and the USB
    // device last of all. The empty line after a block separates it from the next device.
    if (storageBound) {
        const std::string scsi = std::string(kUsbPath) + "/1-2:1.0/host6/target6:0:0/6:0:0:0";
        record += "P: " + scsi +
                  "/block/sdb/sdb1\nN: sdb1\nE: SUBSYSTEM=block\nE: DEVTYPE=partition\n"
                  "E: DEVNAME=/dev/sdb1\nA: dev=8:17\\n\nA: partition=1\\n\n\n";
        record += "P: " + scsi +
                  "/block/sdb\nN: sdb\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: DEVNAME=/dev/sdb\n"
                  "A: dev=8:16\\n\nA: removable=1\\n\n\n";
        record += "P: " + scsi + "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_device\n\n";
        record += "P: " + std::string(kUsbPath) +
                  "/1-2:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=usb-storage\n"
                  "A: bInterfaceClass=08\\n\nA: bInterfaceProtocol=50\\n\n\n";
    }
    record += SystemDiskRecord();
    record += usb;
    return record;
}

bool UsbReaderTestbed::InMockEnvironment() {
    // The preload answers only once a testbed exists.
    UMockdevTestbed* probe = umockdev_testbed_new();
    const bool mocked = umockdev_in_mock_environment();
    g_object_unref(probe);
    return mocked;
}

UsbReaderTestbed::UsbReaderTestbed(std::shared_ptr<sim::SimReader> reader, bool storageBound)
    : reader_(std::move(reader)), storageBound_(storageBound) {
    testbed_ = umockdev_testbed_new();
    // The returned string belongs to the caller, so it is copied into root_ and freed.
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    root_ = root;
    g_free(root);
    handler_ = umockdev_ioctl_base_new();
    // The signal keeps a bare pointer to this object, which therefore must stay at its address;
    // the deleted copy operations help to hold that.
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&UsbReaderTestbed::OnIoctl), this);
    // The handler first, so that libusb finds it when it opens the node.
    umockdev_testbed_attach_ioctl(testbed_, "/dev/bus/usb/001/005", handler_, nullptr);

    umockdev_testbed_add_from_string(testbed_, ReaderDeviceRecord(storageBound).c_str(), nullptr);
    // Needs root_, set above. The process starts with an empty list of mounts until a test
    // supplies its own.
    SetMountInfo({});
}

UsbReaderTestbed::~UsbReaderTestbed() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // URBs that were submitted but never reaped still hold the reference taken at submission,
        // and nobody else will drop it.
        for (Pending& p : pending_) umockdev_ioctl_data_unref(p.urb);
        pending_.clear();
    }
    g_object_unref(handler_);
    g_object_unref(testbed_);
}

void UsbReaderTestbed::SetMountInfo(const std::vector<std::string>& lines) { WriteMountInfo(root_, lines); }

void UsbReaderTestbed::Plan(std::uint32_t wrapper, WireFault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A multimap lets one wrapper carry several faults. Entries are not used up; they match while
    // their wrapper is the current one. Plan before that wrapper arrives, because the status
    // stalls are fixed on its receipt.
    plan_.emplace(wrapper, fault);
}

std::vector<std::string> UsbReaderTestbed::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

bool UsbReaderTestbed::StorageBound() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return storageBound_;
}

std::uint32_t UsbReaderTestbed::Wrappers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return wrappers_;
}

gboolean UsbReaderTestbed::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* bed = static_cast<UsbReaderTestbed*>(self);
    // Held for the whole ioctl. Handle and the private helpers below it rely on this and must not
    // lock again, since std::mutex is not recursive; calling Events() or Wrappers() from them
    // would deadlock.
    std::lock_guard<std::mutex> lock(bed->mutex_);
    return bed->Handle(client) ? TRUE : FALSE;
}

bool UsbReaderTestbed::Has(WireFault fault) const {
    // wrappers_ is the number of the wrapper in progress, so a fault planned for 2 applies from
    // the second wrapper's arrival until the third one comes in.
    const auto [first, last] = plan_.equal_range(wrappers_);
    return std::any_of(first, last, [fault](const auto& entry) { return entry.second == fault; });
}

void UsbReaderTestbed::Event(std::string what) { events_.push_back(std::move(what)); }

void UsbReaderTestbed::Record(const std::string& line) { recording_ += line + "\n"; }

// One reaped URB as umockdev-record writes it: the OUT buffer whole, of an IN buffer what came in.
void UsbReaderTestbed::RecordReap(const char* name, const usbdevfs_urb& urb) {
    const auto* bytes = static_cast<const std::uint8_t*>(urb.buffer);
    // Direction comes from the endpoint's top bit. A 512-byte IN buffer that received a 13-byte
    // status is written as 13 bytes, or 26 digits. A control URB on endpoint 0 lacks the bit and
    // is written whole, setup packet included.
    const int shown = (urb.endpoint & 0x80) != 0 ? urb.actual_length : urb.buffer_length;
    char fields[96];
    std::snprintf(fields, sizeof fields, " 0 %u %u %d %u %d %d %d ", static_cast<unsigned>(urb.type),
                  static_cast<unsigned>(urb.endpoint), urb.status, urb.flags, urb.buffer_length, urb.actual_length,
                  urb.error_count);
    Record(name + std::string(fields) + Hex(std::vector<std::uint8_t>(bytes, bytes + std::max(shown, 0))));
}

std::string UsbReaderTestbed::Recording() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The header line names the node and the ioctl family for the loader. The lines after it come
    // from the capability query and from reaped URBs, the two places that call Record.
    return "@DEV /dev/bus/usb/001/005 (usbdevfs)\n" + recording_;
}

// Returns true once the client has been completed, exactly once on any such path; false leaves the
// ioctl unanswered by this handler. Data obtained from a resolve call holds a reference that has
// to be dropped, except for a URB, whose reference moves into pending_.
bool UsbReaderTestbed::Handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // After an unplug, reaping stays open so that results queued earlier can still be collected,
    // as the capability REAP_AFTER_DISCONNECT promises. Other requests end here with ENODEV.
    if (gone_ && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
            const std::uint32_t caps = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                       USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
            std::memcpy(d->data, &caps, sizeof caps);
            umockdev_ioctl_data_unref(d);
            Record("USBDEVFS_GET_CAPABILITIES 0 " +
                   Hex(std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&caps),
                                                 reinterpret_cast<const std::uint8_t*>(&caps) + sizeof caps)));
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_GETDRIVER: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr);
            auto* driver = reinterpret_cast<usbdevfs_getdriver*>(d->data);
            if (storageBound_ && driver->interface == 0) {
                std::snprintf(driver->driver, sizeof driver->driver, "usb-storage");
                umockdev_ioctl_client_complete(client, 0, 0);
            } else {
                // ENODATA is how usbdevfs says that no kernel driver is bound to the interface.
                umockdev_ioctl_client_complete(client, -1, ENODATA);
            }
            umockdev_ioctl_data_unref(d);
            return true;
        }
        case USBDEVFS_IOCTL: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), nullptr);
            const int code = reinterpret_cast<usbdevfs_ioctl*>(d->data)->ioctl_code;
            umockdev_ioctl_data_unref(d);
            // A disconnect succeeds only while usb-storage is bound; a second one falls to the
            // ENODATA branch and leaves no event. A connect binds the driver again whatever the
            // state was.
            if (code == static_cast<int>(USBDEVFS_DISCONNECT) && storageBound_) {
                storageBound_ = false;
                Event("detach");
                umockdev_ioctl_client_complete(client, 0, 0);
            } else if (code == static_cast<int>(USBDEVFS_CONNECT)) {
                storageBound_ = true;
                Event("attach");
                umockdev_ioctl_client_complete(client, 0, 0);
            } else {
                umockdev_ioctl_client_complete(client, -1, ENODATA);
            }
            return true;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
            // As in the kernel, a claim is refused while another driver holds the interface, so a
            // client must detach first. A release is not checked.
            if (request == USBDEVFS_CLAIMINTERFACE && storageBound_) {
                umockdev_ioctl_client_complete(client, -1, EBUSY);
                return true;
            }
            Event(request == USBDEVFS_CLAIMINTERFACE ? "claim" : "release");
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        case USBDEVFS_CLEAR_HALT: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
            // Only the direction bit is looked at: 0x82 lifts the IN halt, 0x01 the OUT halt. The
            // command phase stays as it was, so a status read can follow a stalled data phase.
            unsigned int endpoint = 0;
            std::memcpy(&endpoint, d->data, sizeof endpoint);
            umockdev_ioctl_data_unref(d);
            (endpoint & 0x80 ? haltedIn_ : haltedOut_) = false;
            Event(endpoint & 0x80 ? "clear-in" : "clear-out");
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        // Acknowledged without touching the halts or the phase.
        case USBDEVFS_RESET:
        case USBDEVFS_RESETEP:
        case USBDEVFS_SETINTERFACE:
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        case USBDEVFS_SUBMITURB: {
            UMockdevIoctlData* urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
            auto* u = reinterpret_cast<usbdevfs_urb*>(urb->data);
            // The pointer field inside the URB has to be resolved separately before the transfer's
            // bytes can be reached.
            UMockdevIoctlData* buffer =
                umockdev_ioctl_data_resolve(urb, offsetof(usbdevfs_urb, buffer), u->buffer_length, nullptr);
            // Must either queue the URB through Complete, which takes over its reference, or set
            // gone_ and leave the reference here.
            Submit(urb, u->type, u->endpoint, buffer->data, u->buffer_length);
            umockdev_ioctl_data_unref(buffer);
            // gone_ was false on entry, so the unplug happened in this very submission and the URB
            // was not queued. Without the unref its reference would leak.
            if (gone_) {
                umockdev_ioctl_data_unref(urb);
                umockdev_ioctl_client_complete(client, -1, ENODEV);
            } else {
                umockdev_ioctl_client_complete(client, 0, 0);
            }
            return true;
        }
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY: {
            // Both forms of the reap return at once, with EAGAIN when nothing is queued. Once the
            // reader is gone, the queue is emptied first and only then does ENODEV appear.
            if (pending_.empty()) {
                umockdev_ioctl_client_complete(client, -1, gone_ ? ENODEV : EAGAIN);
                return true;
            }
            // Results leave in the order of submission.
            Pending p = std::move(pending_.front());
            pending_.pop_front();
            auto* u = reinterpret_cast<usbdevfs_urb*>(p.urb->data);
            u->status = p.status;
            u->actual_length = p.actual;
            // The test and the handler share one address space: the IN data goes straight into the
            // caller's buffer, as libusb's own umockdev tests do it.
            if (!p.in.empty()) std::memcpy(u->buffer, p.in.data(), p.in.size());
            // Recorded once status, length and data are in the URB, and before its reference is
            // dropped below.
            RecordReap(request == USBDEVFS_REAPURB ? "USBDEVFS_REAPURB" : "USBDEVFS_REAPURBNDELAY", *u);
            UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
            // Hands back the URB that was submitted, by which the client finds the transfer it
            // belongs to.
            umockdev_ioctl_data_set_ptr(pointer, 0, p.urb);
            umockdev_ioctl_data_unref(pointer);
            umockdev_ioctl_data_unref(p.urb);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_DISCARDURB:
            // Transfers finish during submission, so there is none in flight to cancel.
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return true;
        default:
            return false;
    }
}

void UsbReaderTestbed::Complete(UMockdevIoctlData* urb, int status, std::vector<std::uint8_t> in, int actual) {
    // Queues the outcome without waking anyone; the client sees it when it reaps. The status is 0
    // or a negative errno. The actual count is kept apart from the size of the data because a
    // control answer also carries the 8 setup bytes: the language list has 12 bytes in the vector
    // but an actual length of 4.
    pending_.push_back({urb, status, std::move(in), actual});
}

void UsbReaderTestbed::Submit(UMockdevIoctlData* urb, std::uint8_t type, std::uint8_t endpoint, std::uint8_t* buffer,
                              int length) {
    // The type decides before the endpoint does, so control transfers never reach the bulk state
    // machine. Endpoints the descriptors do not offer stall.
    if (type == USBDEVFS_URB_TYPE_CONTROL) {
        Control(urb, buffer, length);
    } else if (endpoint == kOut) {
        BulkOut(urb, buffer, length);
    } else if (endpoint == kIn) {
        BulkIn(urb, length);
    } else {
        Complete(urb, -EPIPE, {}, 0);
    }
}

void UsbReaderTestbed::Control(UMockdevIoctlData* urb, const std::uint8_t* buffer, int length) {
    // The first 8 bytes are the setup packet: request type, request, value (index low, descriptor
    // type high), two index bytes, and the wanted length low byte first.
    const std::uint8_t requestType = buffer[0], request = buffer[1];
    if (requestType == 0x80 && request == 0x06 && buffer[3] == 0x03) {
        std::vector<std::uint8_t> d = StringDescriptor(buffer[2]);
        const int wanted = buffer[6] | buffer[7] << 8;
        // The answer is cut to the shortest of the descriptor, the wanted length and the room
        // after the setup packet. Asking for 255 bytes of string 0 returns its 4.
        d.resize(std::min<std::size_t>(d.size(), static_cast<std::size_t>(std::min(wanted, length - 8))));
        std::vector<std::uint8_t> in(8, 0);  // the setup packet stays where it is
        std::copy(buffer, buffer + 8, in.begin());
        in.insert(in.end(), d.begin(), d.end());
        Complete(urb, 0, std::move(in), static_cast<int>(d.size()));
        return;
    }
    if (requestType == 0x21 && request == 0xFF) {  // bulk-only mass storage reset
        Event("reset");
        // Only the phase goes back; halted endpoints stay halted until CLEAR_HALT, so recovery
        // takes the reset and then the clears.
        phase_ = Phase::Wrapper;
        Complete(urb, 0, {}, 0);
        return;
    }
    Complete(urb, -EPIPE, {}, 0);
}

void UsbReaderTestbed::BulkOut(UMockdevIoctlData* urb, std::uint8_t* buffer, int length) {
    // A halt persists over transfers until the client clears it, whatever the phase.
    if (haltedOut_) {
        Complete(urb, -EPIPE, {}, 0);
        return;
    }
    if (phase_ == Phase::Wrapper) {
        // Counted before any fault is looked up, so that Has sees this wrapper's number. A wrapper
        // that stalls is counted too: the retry after wrapper 1 is wrapper 2 and escapes a fault
        // planned for 1.
        ++wrappers_;
        Event("cbw");
        if (Has(WireFault::StallWrapper) || length != 31) {
            haltedOut_ = true;
            Complete(urb, -EPIPE, {}, 0);
            return;
        }
        std::memcpy(cbw_, buffer, 31);
        // Bytes 8 to 11 hold the length of the data phase, 4 to 7 the tag echoed in the status,
        // and the top bit of byte 12 the direction. 00 10 00 00 at offset 8 means 4096 bytes.
        length_ = Le32(cbw_ + 8);
        statusStalls_ = Has(WireFault::StallStatusTwice) ? 2 : Has(WireFault::StallStatus) ? 1 : 0;
        zeroLengthSent_ = false;
        sent_ = 0;
        // Zero-filled at full length, so the command has room for all its data and earlier
        // contents do not show through.
        data_.assign(length_, 0);
        Complete(urb, 0, {}, length);
        if (length_ == 0) {
            RunCommand(nullptr);
            phase_ = Phase::Status;
        } else if (cbw_[12] & 0x80) {
            // An IN command runs now, so its data and outcome are ready before the first bulk IN
            // arrives.
            RunCommand(data_.data());
            phase_ = Phase::DataIn;
        } else {
            phase_ = Phase::DataOut;
        }
        return;
    }
    if (phase_ == Phase::DataOut) {
        // Bytes beyond the announced length are not taken. With 4096 announced and 3584 already
        // in, a transfer of 1024 takes 512 and reports 512.
        const std::uint32_t take = std::min<std::uint32_t>(static_cast<std::uint32_t>(length), length_ - sent_);
        if (Has(WireFault::Unplugged)) {
            // Returns without Complete on purpose: the submit case sees gone_, drops the URB and
            // answers ENODEV.
            gone_ = true;
            return;
        }
        std::memcpy(data_.data() + sent_, buffer, take);
        sent_ += take;
        Complete(urb, 0, {}, static_cast<int>(take));
        // The OUT data may come in several transfers; the command runs once, when the last byte is
        // there.
        if (sent_ == length_) {
            RunCommand(data_.data());
            phase_ = Phase::Status;
        }
        return;
    }
    // Out of order: the reader stalls what it did not expect.
    haltedOut_ = true;
    Complete(urb, -EPIPE, {}, 0);
}

void UsbReaderTestbed::BulkIn(UMockdevIoctlData* urb, int length) {
    if (haltedIn_) {
        Complete(urb, -EPIPE, {}, 0);
        return;
    }
    if (phase_ == Phase::DataIn) {
        if (Has(WireFault::Unplugged)) {
            gone_ = true;
            return;
        }
        // Limited both by the caller's buffer and by what the command produced. A single IN
        // transfer ends the data phase, whatever length it asked for.
        std::uint32_t moves = std::min<std::uint32_t>(static_cast<std::uint32_t>(length), outcome_.transferred);
        if (Has(WireFault::StallData)) moves /= 2;
        std::vector<std::uint8_t> in(data_.begin(), data_.begin() + moves);
        if (Has(WireFault::StallData)) {
            // Half the data arrives along with the stall: of 4096 bytes 2048 move, and the status
            // later reports a residue of 2048. The next phase is still status, to be read after
            // the halt is cleared.
            haltedIn_ = true;
            Complete(urb, -EPIPE, std::move(in), static_cast<int>(moves));
        } else {
            Complete(urb, 0, std::move(in), static_cast<int>(moves));
        }
        sent_ = moves;
        phase_ = Phase::Status;
        return;
    }
    if (phase_ == Phase::Status) {
        // Each planned stall halts the endpoint anew, so StallStatusTwice takes two clears before
        // the status comes through.
        if (statusStalls_ > 0) {
            --statusStalls_;
            haltedIn_ = true;
            Complete(urb, -EPIPE, {}, 0);
            return;
        }
        // The flag makes the empty packet come once per command; the next read gets the real
        // status.
        if (Has(WireFault::ZeroLengthStatus) && !zeroLengthSent_) {
            zeroLengthSent_ = true;
            Complete(urb, 0, {}, 0);
            return;
        }
        std::vector<std::uint8_t> csw = {'U', 'S', 'B', 'S', cbw_[4], cbw_[5], cbw_[6], cbw_[7]};
        if (Has(WireFault::BadSignature)) csw[3] = 'C';
        if (Has(WireFault::WrongTag)) csw[4] ^= 0xFF;
        // For IN it counts what crossed the wire, which a stall or a short buffer may have
        // reduced; otherwise it counts what the command reported.
        const std::uint32_t moved = (cbw_[12] & 0x80) ? sent_ : outcome_.transferred;
        // The min keeps the unsigned subtraction from wrapping. With 512 announced and none moved,
        // the residue is 512, sent as 00 02 00 00.
        const std::uint32_t residue = length_ - std::min(moved, length_);
        for (int i = 0; i < 4; ++i) csw.push_back(static_cast<std::uint8_t>(residue >> (8 * i)));
        // A planned phase error (2) outranks the command's own result; a command that did not
        // complete reports failure (1).
        csw.push_back(Has(WireFault::PhaseError) ? 2 : outcome_.completed ? outcome_.status : 1);
        // A status wrapper has 13 bytes: signature, tag and residue of 4 each, and the status
        // byte. A shorter read gets its beginning only, and the phase still returns to the
        // wrapper.
        const int size = std::min(length, 13);
        csw.resize(static_cast<std::size_t>(size));
        Complete(urb, 0, std::move(csw), size);
        phase_ = Phase::Wrapper;
        return;
    }
    // A read while a wrapper or OUT data is due stalls.
    haltedIn_ = true;
    Complete(urb, -EPIPE, {}, 0);
}

void UsbReaderTestbed::RunCommand(std::uint8_t* data) {
    const bool in = (cbw_[12] & 0x80) != 0;
    outcome_ = reader_->SendCommandBlock(cbw_, data, length_, in);
    // An incomplete command counts as having moved nothing, so an IN phase delivers no bytes and
    // the residue equals the announced length.
    if (!outcome_.completed) outcome_.transferred = 0;
}

}  // namespace carvisk::test
