// One library state and the work on it: settings, configuration, acquisitions and their reading.
// The flat C interface wraps one process-wide Session through HostApi; C++ callers (the CLI, tests)
// may hold their own, one per card, each with the backend it was given.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/drive_info.h"
#include "common/reader_type.h"
#include "common/usb_drive.h"
#include "library/library_state.h"
#include "library/sector_zero_journal.h"
#include "library/smart/smart_info_reader.h"
#include "library/transport/sleeper.h"
#include "library/transport/special_mode2_cmd.h"
#include "library/transport/vendor_reader_link.h"
#include "platform/platform.h"

namespace carvisk {

class Session {
public:
    // Every device, volume and file the session reaches goes through `backend`.
    explicit Session(platform::Backend& backend = platform::CurrentBackend());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The entry routine's work: HostFolder from the executable, then the configuration. A failure is
    // kept as LastError, never raised.
    void Start(const std::wstring& hostFolder);

    // Setters. Names are narrow system text; numbers keep their low 16 (version: 8) bits.
    void SetDiskName(const std::string& name) { state_.DiskName = name; }
    void SetDeviceName(const std::string& path) { state_.DeviceName = path; }
    int SetReaderType(int type);
    int SetFuncSel(int sel);
    std::uint8_t SetSmartVersion(int version);
    std::uint8_t SetConfigPath(const std::string& path);  // 0 success, 1 failure (LastError)

    // Acquisition: 0 success, 1 failure (LastError). Never raises.
    std::uint8_t GetSmartInfo();
    const CError& LastError() const { return state_.LastError; }
    // Ends a running acquisition before its next sector read with 0x9000; may be set from any thread.
    void RequestStop() { stopRequest_.store(true); }

    // The last successful reading (an empty one before the first).
    const SmartReading& Reading() const { return state_.Reading; }
    // The MP version for the current reading, configuration and transport (a vendor reader is asked
    // for the card's capacity when the header is older than version 2).
    std::string MpVersion();
    std::string LibraryVersion() const;

    void CloseDeviceHandle();

    // How the acquisition pauses (the polls of a busy card, the vendor reader's pacing, retries and
    // settling): the system's sleep unless a test or a fuzz target hands in its own clock. Empty
    // returns to the system's sleep. Takes effect from the next acquisition.
    void SetSleeper(Sleeper sleeper);

    // Keeps sector 0 in `journal` (not owned; null: none) during every later acquisition.
    void SetSectorZeroJournal(SectorZeroJournal* journal) { journal_ = journal; }

    // Test seams: a header image or flash names as if an acquisition had brought them.
    void StoreHeader(const HeaderImage& image) { DecodeHeader(image, state_.Reading); }
    void StoreFlashNames(const std::wstring& flashTypeName);

    CLibraryState& State() { return state_; }
    const CLibraryState& State() const { return state_; }
    platform::Backend& UsedBackend() const { return backend_; }

private:
    // Runs the acquisition with the current settings; raises CError on failure.
    void Acquire();
    // Closes the previous drive, refreshes the drive information and opens the drive with its lock.
    void OpenOrdinaryReader();
    // Steps after a successful read: the reader's results become the reading.
    void TakeResults(const CSmartInfoReader& reader);
    // Lets go of everything the previous acquisition opened, of either reader type.
    void ReleaseTransport();
    // Opens the vendor reader on the road `type` names.
    void OpenVendorReader(ReaderType type);
    // The reader type the host's number names; nothing for a number no type has.
    std::optional<ReaderType> ChosenReaderType() const;
    // Card capacity in MiB measured through the open transport, for headers older than version 2:
    // the ordinary reader's medium size (0 before any acquisition), or the vendor reader's answer
    // (0 without a reader or an answer).
    std::uint64_t MeasuredCapacityMiB();

    platform::Backend& backend_;
    CLibraryState state_;
    std::atomic<bool> stopRequest_{false};
    SectorZeroJournal* journal_ = nullptr;
    Sleeper sleeper_ = &platform::SleepMs;

    // What an acquisition opens, kept until the next one, CloseDeviceHandle or destruction.
    struct Transport {
        CDriveInfo driveInfo;
        std::unique_ptr<CUsbDrive> drive;
        // Declared before the command, whose host I/O points into the reader's device.
        std::unique_ptr<CVendorReaderLink> vendor;
        std::unique_ptr<CSpecialMode2Cmd> command;
        std::unique_ptr<CSmartInfoReader> reader;
    } transport_;
};

}  // namespace carvisk
