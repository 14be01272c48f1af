// The vendor reader as a USB device in a umockdev testbed: its sysfs node with the descriptors (one
// configuration, one bulk-only interface with a bulk IN and a bulk OUT endpoint, the reader's VID:PID
// and a serial), optionally the disk usb-storage made of it, and a usbdevfs ioctl handler that
// answers libusb's URBs with the simulated reader. Transport faults are planned per command wrapper.
// Runs only inside umockdev's preload (see InMockEnvironment).
#pragma once

#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_reader.h"

namespace carvisk::test {

inline constexpr std::uint16_t kReaderVendorId = 0x1e3d;
inline constexpr std::uint16_t kReaderProductId = 0x2022;
inline constexpr const char* kReaderSerial = "CARVISK0001";
inline constexpr int kReaderBus = 1;
inline constexpr int kReaderAddress = 5;

// What goes wrong on the wire for one command wrapper (1 = the first wrapper the reader receives).
enum class WireFault {
    StallWrapper,      // the wrapper's OUT transfer stalls
    StallData,         // the data phase stalls after half the data
    StallStatus,       // the first status read stalls
    StallStatusTwice,  // the first two status reads stall
    PhaseError,        // the status wrapper says phase error
    BadSignature,      // the status wrapper does not begin with "USBS"
    WrongTag,          // the status wrapper echoes another tag
    ZeroLengthStatus,  // a zero-length packet comes first in place of the status
    Unplugged,         // the reader is gone during the data phase (ENODEV from then on)
};

// The reader's sysfs and udev description (umockdev's record format), as a testbed or a replay loads it.
std::string ReaderDeviceRecord(bool storageBound);

class UsbReaderTestbed {
public:
    // `reader` answers the command blocks. `storageBound`: usb-storage holds the interface, and the
    // disk sdb (8:16) with the partition sdb1 (8:17) sits below the reader.
    UsbReaderTestbed(std::shared_ptr<sim::SimReader> reader, bool storageBound);
    ~UsbReaderTestbed();
    UsbReaderTestbed(const UsbReaderTestbed&) = delete;
    UsbReaderTestbed& operator=(const UsbReaderTestbed&) = delete;

    // True inside umockdev's preload; outside it the testbed cannot take the place of /sys and /dev.
    static bool InMockEnvironment();

    // The mounts the process sees (/proc/self/mountinfo), one mountinfo line each.
    void SetMountInfo(const std::vector<std::string>& lines);
    void Plan(std::uint32_t wrapper, WireFault fault);

    // What happened on the wire besides the bulk transfers, in order: "detach", "claim", "reset",
    // "clear-in", "clear-out", "release", "attach", "cbw" (one per command wrapper).
    std::vector<std::string> Events() const;
    bool StorageBound() const;
    std::uint32_t Wrappers() const;
    // Every usbdevfs exchange so far in the ioctl record format of `umockdev-record --ioctl`, as a
    // user's recording of a real reader holds it: a testbed replays it with umockdev_testbed_load_ioctl.
    std::string Recording() const;

private:
    struct Pending {
        UMockdevIoctlData* urb;  // referenced until reaped
        int status;
        std::vector<std::uint8_t> in;  // copied into an IN transfer's buffer when reaped
        int actual;
    };
    enum class Phase { Wrapper, DataIn, DataOut, Status };

    static gboolean OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer self);
    bool Handle(UMockdevIoctlClient* client);
    void Submit(UMockdevIoctlData* urb, std::uint8_t type, std::uint8_t endpoint, std::uint8_t* buffer, int length);
    void Complete(UMockdevIoctlData* urb, int status, std::vector<std::uint8_t> in, int actual);
    void BulkOut(UMockdevIoctlData* urb, std::uint8_t* buffer, int length);
    void BulkIn(UMockdevIoctlData* urb, int length);
    void Control(UMockdevIoctlData* urb, const std::uint8_t* buffer, int length);
    void RunCommand(std::uint8_t* data);
    bool Has(WireFault fault) const;
    void Event(std::string what);
    void Record(const std::string& line);
    void RecordReap(const char* name, const usbdevfs_urb& urb);

    std::shared_ptr<sim::SimReader> reader_;
    UMockdevTestbed* testbed_ = nullptr;
    UMockdevIoctlBase* handler_ = nullptr;
    std::string root_;

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::string recording_;
    std::multimap<std::uint32_t, WireFault> plan_;
    std::deque<Pending> pending_;
    bool storageBound_ = false;
    bool gone_ = false;
    bool haltedIn_ = false, haltedOut_ = false;
    Phase phase_ = Phase::Wrapper;
    std::uint32_t wrappers_ = 0;
    std::uint8_t cbw_[31] = {};
    std::uint32_t length_ = 0;
    std::vector<std::uint8_t> data_;  // the data phase's bytes
    std::uint32_t sent_ = 0;          // of them, already moved
    sim::SimReader::BlockOutcome outcome_;
    int statusStalls_ = 0;
    bool zeroLengthSent_ = false;
};

}  // namespace carvisk::test
