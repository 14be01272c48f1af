/*
 * Opens the whole disk behind a device path as a Volume and carries SCSI requests to it.
 * OpenBlockDeviceVolume finds the disk, refuses one the system rests on, claims it and hands the
 * claim's two descriptors to a BlockDeviceVolume. SendScsi then passes requests through SG_IO or,
 * where the device lacks that, carries out reads, writes and capacity queries itself. The checks
 * come before the claim, and the claim reopens the very node that was checked.
 */
#include "platform/linux/block_device_volume.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/linux/disk_claim.h"
#include "platform/linux/native_services.h"
#include "platform/linux/sg_io_request.h"
#include "platform/linux/volume_mounts.h"

namespace carvisk::platform::native {

namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::size_t kBounceBytes = 1u << 20;  // bounds the aligned copy whatever the request asks
// Direct I/O (O_DIRECT) needs aligned memory, and a caller's buffer may start at any address.
constexpr std::size_t kAlignment = 4096;

std::uint32_t BigEndian32(const std::uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Sole owner of one descriptor, with -1 meaning none. Release hands the descriptor on without
// closing it, so the early returns below need no cleanup.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

class BlockDeviceVolume final : public Volume {
public:
    // Takes over both descriptors of the claim; the destructor closes them, so the caller must
    // not.
    BlockDeviceVolume(const DiskClaim& claim, DeviceNumber named, bool speaksScsi, bool writeProtected)
        : fd_(claim.fd),
          lockFd_(claim.lockFd),
          named_(named),
          speaksScsi_(speaksScsi),
          writeProtected_(writeProtected),
          channel_(claim.fd) {}
    ~BlockDeviceVolume() override {
        ::close(fd_);
        ::close(lockFd_);
    }

    Status SendScsi(ScsiRequest& request) override {
        // Cleared first, so that a request refused early does not keep a true value from an
        // earlier use.
        request.delivered = false;
        if (speaksScsi_) return SendThroughSgIo(channel_, request);
        return CarryOut(request);
    }
    // The claim was taken when the volume opened and is held until it closes: the file exchange's
    // unlocked stretches need nothing released on Linux (an flock or an exclusive open does not keep
    // a mounted file system from the card), and releasing would let another reading in.
    Status Lock() override { return Status::Ok; }
    Status Unlock() override { return Status::Ok; }
    Status IsMounted() override {
        // Looks for the node the caller named, which may be a partition, not for the whole disk
        // that fd_ refers to. The mount table is read anew on each call.
        return FindMount(ReadMountInfo(), named_.major, named_.minor) != nullptr ? Status::Ok : Status::NotFound;
    }
    bool WriteProtected() override { return writeProtected_; }

private:
    // READ(10), WRITE(10) and READ CAPACITY(10) on a block device without a SCSI layer.
    Status CarryOut(ScsiRequest& request) {
        // The fields below reach up to byte 8 of the command block, so a shorter one is refused
        // before it is read.
        if (request.cdbLength < 10) return Status::InvalidArgument;
        const std::uint8_t opcode = request.cdb[0];
        if (opcode == 0x25) return ReadCapacity(request);
        if (opcode != 0x28 && opcode != 0x2A) return Status::NotSupported;
        const bool write = opcode == 0x2A;
        // Bytes 2 to 5 hold the first sector and bytes 7 and 8 the count, high byte first: 00 08
        // means 8 sectors, or 4096 bytes. The sector is kept in 64 bits because its byte offset
        // can exceed 32 bits.
        const std::uint64_t lba = BigEndian32(request.cdb + 2);
        const std::uint32_t count = (std::uint32_t{request.cdb[7]} << 8) | request.cdb[8];
        const std::uint64_t bytes = std::uint64_t{count} * kSector;
        // The command must fit the buffer it came with, and the data must flow the way it says.
        if (bytes > request.transferLength || (bytes != 0 && request.buffer == nullptr) ||
            (bytes != 0 && request.direction != (write ? ScsiDirection::Out : ScsiDirection::In))) {
            return Status::InvalidArgument;
        }
        // A count of zero gets here without a buffer or a matching direction, and Transfer then
        // succeeds without touching the disk.
        const Status status = Transfer(write, lba * kSector, static_cast<std::uint8_t*>(request.buffer), bytes);
        if (status != Status::Ok) return status;
        request.delivered = true;
        request.scsiStatus = 0;
        // The part of the buffer left unused: 8 sectors in an 8192-byte buffer leave 4096. The
        // check above keeps this from going below zero.
        request.residual = static_cast<std::uint32_t>(request.transferLength - bytes);
        return Status::Ok;
    }

    Status ReadCapacity(ScsiRequest& request) {
        if (request.transferLength < 8 || request.buffer == nullptr) return Status::InvalidArgument;
        std::uint64_t size = 0;
        if (::ioctl(fd_, BLKGETSIZE64, &size) != 0) return StatusFromErrno(errno);
        const std::uint64_t sectors = size / kSector;
        // The answer carries the last sector's address, not the number of sectors: 8388608 sectors
        // give 8388607. An empty medium gives 0 instead of wrapping around, and a disk too large
        // for 32 bits gives 0xFFFFFFFF.
        const std::uint32_t last =
            sectors == 0 ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors - 1, 0xFFFFFFFFu));
        // Two 32-bit numbers, high byte first: the last address, then the sector size, where 0, 0,
        // 2, 0 is 512.
        const std::uint8_t answer[8] = {static_cast<std::uint8_t>(last >> 24),
                                        static_cast<std::uint8_t>(last >> 16),
                                        static_cast<std::uint8_t>(last >> 8),
                                        static_cast<std::uint8_t>(last),
                                        0,
                                        0,
                                        2,
                                        0};
        std::memcpy(request.buffer, answer, sizeof answer);
        request.delivered = true;
        request.scsiStatus = 0;
        return Status::Ok;
    }

    // Copies through one aligned buffer in chunks of at most 1 MiB, so 2.5 MiB takes three rounds
    // of 1, 1 and 0.5 MiB. `offset` and `bytes` are multiples of 512 as CarryOut computes them,
    // which keeps each chunk on sector boundaries.
    Status Transfer(bool write, std::uint64_t offset, std::uint8_t* data, std::uint64_t bytes) {
        if (bytes == 0) return Status::Ok;
        const std::size_t bounceSize = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kBounceBytes));
        void* raw = nullptr;
        if (::posix_memalign(&raw, kAlignment, bounceSize) != 0) return Status::NoMemory;
        // Memory from posix_memalign must go back through free, hence the deleter; it also covers
        // the returns inside the loop.
        std::unique_ptr<void, decltype(&std::free)> bounce(raw, &std::free);
        auto* aligned = static_cast<std::uint8_t*>(raw);
        std::uint64_t done = 0;
        while (done < bytes) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, bounceSize));
            if (write) std::memcpy(aligned, data + done, chunk);
            const ssize_t moved = write ? ::pwrite(fd_, aligned, chunk, static_cast<off_t>(offset + done))
                                        : ::pread(fd_, aligned, chunk, static_cast<off_t>(offset + done));
            // An error in a later chunk leaves the earlier ones already written or copied out, so
            // a failed request may be partly done.
            if (moved < 0) return StatusFromErrno(errno);
            if (static_cast<std::size_t>(moved) != chunk) return Status::IoError;  // past the end of the medium
            if (!write) std::memcpy(data + done, aligned, chunk);
            done += chunk;
        }
        return Status::Ok;
    }

    int fd_;
    // Kept only to be closed with the volume; no request goes through it.
    int lockFd_;
    DeviceNumber named_;
    bool speaksScsi_;
    bool writeProtected_;
    DeviceSgIoChannel channel_;
};

bool DiskIsReadOnly(const std::string& diskName) {
    // sysfs holds "1" for a read-only disk; a file that cannot be read counts as writable.
    std::ifstream in("/sys/class/block/" + diskName + "/ro");
    char flag = 0;
    return in >> flag && flag == '1';
}

// Opens the block device node `path` as a reference and checks it is the device `expected`.
Status OpenReference(const std::string& path, const DeviceNumber* expected, FdGuard& out, DeviceNumber& number) {
    // O_PATH yields a handle on the node without opening the device behind it, yet fstat still
    // works on it.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return StatusFromErrno(errno);
    FdGuard guard(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return Status::InvalidArgument;
    number = DeviceNumber{::major(st.st_rdev), ::minor(st.st_rdev)};
    // A node in /dev is found by name only, so its number must match the disk that sysfs reported.
    if (expected != nullptr && !(number == *expected)) return Status::NotFound;
    // `out` receives the descriptor only after all checks pass; on failure the guard closes it.
    out.Reset(guard.Release());
    return Status::Ok;
}

}  // namespace

Status OpenBlockDeviceVolume(const std::string& path, const SystemDiskSet& systemDisks, std::unique_ptr<Volume>& out,
                             std::string& reason) {
    if (!IsAcceptableDevicePath(path)) return Status::InvalidArgument;
    FdGuard named(-1);
    DeviceNumber namedNumber;
    Status status = OpenReference(path, nullptr, named, namedNumber);
    if (status != Status::Ok) return status;

    DeviceNumber disk;
    std::string diskName;
    status = ResolveParentDisk("/sys", namedNumber, disk, diskName);
    if (status != Status::Ok) return status;
    // The whole disk is compared, so a partition is refused when its disk is in the system set,
    // even if that partition itself is not in use.
    if (RestsOnSystemDisk(systemDisks, disk)) return Status::AccessDenied;

    // The disk itself: the named node when it is the whole disk, else the disk's node in /dev.
    FdGuard diskReference(-1);
    DeviceNumber diskNumber;
    if (namedNumber == disk) {
        // The reference moves over instead of being opened again, leaving `named` empty so that
        // the descriptor is closed once.
        diskReference.Reset(named.Release());
    } else {
        status = OpenReference("/dev/" + diskName, &disk, diskReference, diskNumber);
        if (status != Status::Ok) return status;
    }

    // Reopening through the reference opens exactly the inode that was checked.
    const std::string reopen = "/proc/self/fd/" + std::to_string(diskReference.Get());
    // A card's write-protect switch shows as the disk's read-only flag; reading it stays possible.
    bool writeProtected = DiskIsReadOnly(diskName);
    DiskClaim claim;
    status = ClaimWholeDisk("/sys", disk, diskName, reopen, O_RDWR | O_NONBLOCK | O_DIRECT, claim, reason);
    // Only this status leads to a second, read-only attempt; others, such as a disk in use, are
    // returned as they are.
    if (status == Status::AccessDenied) {  // EROFS: a write-protected card still reads
        status = ClaimWholeDisk("/sys", disk, diskName, reopen, O_RDONLY | O_NONBLOCK | O_DIRECT, claim, reason);
        // Needing the read-only attempt marks the volume as protected even if the disk's flag did
        // not say so.
        writeProtected = writeProtected || status == Status::Ok;
    }
    if (status != Status::Ok) return status;
    int version = 0;
    // 30000 stands for version 3 of the sg interface, the one that brought SG_IO. A device that
    // fails the query or reports less is served by CarryOut.
    const bool speaksScsi = ::ioctl(claim.fd, SG_GET_VERSION_NUM, &version) == 0 && version >= 30000;
    out = std::make_unique<BlockDeviceVolume>(claim, namedNumber, speaksScsi, writeProtected);
    return Status::Ok;
}

}  // namespace carvisk::platform::native
