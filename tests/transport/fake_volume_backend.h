// A scripted volume backend for the transport tests: one drive whose answers the test sets, and an
// event log of every request in order.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace carvisk::testing {

// The script and the log of one drive, owned by the test; the backend and its volumes only hold
// references to it. A test can therefore change an answer between calls and still read the log
// after a volume has closed. It must outlive both, since a closing volume writes to it once more.
// Scripted answers stay in force until changed, except the two failure counters, which run down.
struct FakeDrive {
    // Script.
    platform::Status volumeInfoStatus = platform::Status::Ok;
    std::wstring fileSystemName = L"FAT32";
    std::wstring label = L"CARD";
    std::uint32_t fileSystemFlags = 0;
    platform::Status openStatus = platform::Status::Ok;
    bool systemDrive = false;
    bool locksUnsupported = false;
    int lockFailures = 0;  // the first n lock requests fail
    bool mounted = true;
    platform::Status freeSpaceStatus = platform::Status::Ok;
    platform::FreeSpace freeSpace{1000, 2000, 1500};
    // The last address, not the count: 0x3FFFF means 0x40000 blocks, 128 MiB at 512 bytes each. It
    // is independent of `sectors`, which backs far fewer.
    std::uint32_t lastLba = 0x0003FFFF;
    // Non-zero: the request is delivered but refused with this status, and no data moves.
    std::uint8_t scsiStatus = 0;
    int scsiFailuresLeft = 0;  // the next n requests are not delivered
    // Blocks 0 to 7 only.
    std::vector<std::uint8_t> sectors = std::vector<std::uint8_t>(8 * 512);
    // Observations.
    std::vector<std::string> events;
    // Copies taken on arrival, before the answer is filled in, so they show what the caller sent.
    // `buffer` is still the caller's pointer and may no longer be valid when the test looks.
    std::vector<platform::ScsiRequest> requests;
    // Back to 0 once each opened volume has been destroyed, which lets a test check that none was
    // kept.
    int openVolumes = 0;
};

// An open handle on the drive. It exists only after a successful opening, so a refused one leaves
// no "close" in the log.
class FakeVolume final : public platform::Volume {
public:
    explicit FakeVolume(FakeDrive& drive) : drive_(drive) { ++drive_.openVolumes; }
    ~FakeVolume() override {
        --drive_.openVolumes;
        drive_.events.push_back("close");
    }
    // Logs first, so failed requests show up too. Then a pending transport failure wins over the
    // scripted status, and that wins over moving data.
    platform::Status SendScsi(platform::ScsiRequest& request) override {
        drive_.requests.push_back(request);
        char name[16];
        std::snprintf(name, sizeof name, "scsi %02X", request.cdb[0]);
        drive_.events.push_back(name);
        if (drive_.scsiFailuresLeft > 0) {
            --drive_.scsiFailuresLeft;
            // `delivered` is left as the caller passed it.
            return platform::Status::IoError;
        }
        request.delivered = true;
        request.scsiStatus = drive_.scsiStatus;
        // Still Ok, because the transport worked; the caller has to look at `scsiStatus` to see
        // the refusal.
        if (drive_.scsiStatus != 0) return platform::Status::Ok;
        auto* data = static_cast<std::uint8_t*>(request.buffer);
        // Worked out for each opcode but used only by read and write. Address 5 gives offset 2560.
        // The bytes are widened first, since shifting a promoted int by 24 could reach its sign
        // bit.
        const std::uint32_t lba = (std::uint32_t{request.cdb[2]} << 24) | (std::uint32_t{request.cdb[3]} << 16) |
                                  (std::uint32_t{request.cdb[4]} << 8) | request.cdb[5];
        const std::size_t offset = std::size_t{lba} * 512;
        // READ CAPACITY (10): the last address, then the block length 00 00 02 00 = 512, both with
        // the high byte first. The buffer must hold 8 bytes, whatever `transferLength` says.
        if (request.cdb[0] == 0x25) {
            const std::uint8_t answer[8] = {static_cast<std::uint8_t>(drive_.lastLba >> 24),
                                            static_cast<std::uint8_t>(drive_.lastLba >> 16),
                                            static_cast<std::uint8_t>(drive_.lastLba >> 8),
                                            static_cast<std::uint8_t>(drive_.lastLba),
                                            0,
                                            0,
                                            2,
                                            0};
            std::memcpy(data, answer, 8);
        } else if (request.cdb[0] == 0x28 && offset + request.transferLength <= drive_.sectors.size()) {
            // The range may end exactly at the end of `sectors`: one block at address 7 ends at
            // 4096 and is copied, two blocks there are not.
            std::memcpy(data, drive_.sectors.data() + offset, request.transferLength);
        } else if (request.cdb[0] == 0x2A && offset + request.transferLength <= drive_.sectors.size()) {
            std::memcpy(drive_.sectors.data() + offset, data, request.transferLength);
        }
        // Also reached by other opcodes and by ranges past `sectors`: they move no data and still
        // succeed.
        return platform::Status::Ok;
    }
    platform::Status Lock() override {
        // Logged before the outcome is known, so a caller's retries can be counted: with
        // `lockFailures` at 2, the log holds three "lock" events when the third attempt succeeds.
        drive_.events.push_back("lock");
        if (drive_.lockFailures > 0) {
            --drive_.lockFailures;
            return platform::Status::InUse;
        }
        return platform::Status::Ok;
    }
    platform::Status Unlock() override {
        drive_.events.push_back("unlock");
        return platform::Status::Ok;
    }
    platform::Status IsMounted() override {
        drive_.events.push_back("mounted?");
        return drive_.mounted ? platform::Status::Ok : platform::Status::NotFound;
    }

private:
    FakeDrive& drive_;
};

// One object plays all three services. Their bases are private, as is the default for a class, so
// outside code reaches them only through Files, Volumes and Readers. File and reader requests are
// refused; only the volume part follows the script.
class FakeVolumeBackend final : public platform::Backend,
                                platform::FileService,
                                platform::VolumeService,
                                platform::ReaderService {
public:
    explicit FakeVolumeBackend(FakeDrive& drive) : drive_(drive) {}
    FileService& Files() override { return *this; }
    VolumeService& Volumes() override { return *this; }
    ReaderService& Readers() override { return *this; }
    const char* Name() const override { return "fake"; }

    platform::Status Open(const std::wstring&, std::uint32_t, platform::Disposition, std::uint32_t, std::uint32_t,
                          std::unique_ptr<platform::File>&) override {
        return platform::Status::NotSupported;
    }
    platform::Status Delete(const std::wstring&) override { return platform::Status::NotSupported; }
    bool Exists(const std::wstring&) override { return false; }
    platform::Status MakeFolder(const std::wstring&) override { return platform::Status::NotSupported; }
    platform::Status OpenDriverRoad(const std::wstring&, std::unique_ptr<platform::DriverRoadDevice>&) override {
        return platform::Status::NotSupported;
    }
    platform::Status OpenPassThrough(const std::wstring&, std::unique_ptr<platform::PassThroughDevice>&) override {
        return platform::Status::NotSupported;
    }

    std::wstring VolumePath(const std::wstring& name) override { return L"\\\\.\\" + name; }
    std::wstring RootFolder(const std::wstring& name) override { return name + L"\\"; }
    // The path is logged but selects nothing: each name leads to the same drive. On failure `out`
    // is left as it was.
    platform::Status OpenVolume(const std::wstring& path, std::unique_ptr<platform::Volume>& out) override {
        drive_.events.push_back("open " + platform::Utf16ToSystemText(path));
        if (drive_.openStatus != platform::Status::Ok) return drive_.openStatus;
        out = std::make_unique<FakeVolume>(drive_);
        return platform::Status::Ok;
    }
    platform::Status GetVolumeInformation(const std::wstring&, platform::VolumeInformation& out) override {
        drive_.events.push_back("volume info");
        if (drive_.volumeInfoStatus != platform::Status::Ok) return drive_.volumeInfoStatus;
        out.label = drive_.label;
        out.fileSystemName = drive_.fileSystemName;
        out.serialNumber = 0x1234;
        out.maxComponentLength = 255;
        out.fileSystemFlags = drive_.fileSystemFlags;
        return platform::Status::Ok;
    }
    platform::Status GetFreeSpace(const std::wstring&, platform::FreeSpace& out) override {
        drive_.events.push_back("free space");
        if (drive_.freeSpaceStatus != platform::Status::Ok) return drive_.freeSpaceStatus;
        out = drive_.freeSpace;
        return platform::Status::Ok;
    }
    platform::Status GetClusterGeometry(const std::wstring&, platform::ClusterGeometry&) override {
        return platform::Status::NotSupported;
    }
    std::vector<platform::DriveEntry> ListDrives() override { return {}; }
    // Answered without an event, as is the next one, so these questions do not disturb an expected
    // log.
    bool VolumeLocksUnsupported() override { return drive_.locksUnsupported; }
    bool HoldsRunningSystem(const std::wstring&) override { return drive_.systemDrive; }

private:
    FakeDrive& drive_;
};

// Installs the fake for one test and returns to the process's own choice afterwards.
class ScopedFakeBackend {
public:
    // The drive must be declared before this object, so that it is still there when the backend
    // goes. Scopes do not nest: an inner one ends by installing null, not the outer fake.
    explicit ScopedFakeBackend(FakeDrive& drive) {
        platform::SetBackendForTesting(std::make_unique<FakeVolumeBackend>(drive));
    }
    ~ScopedFakeBackend() { platform::SetBackendForTesting(nullptr); }
};

}  // namespace carvisk::testing
