/*
 * Wraps a platform backend so that calls to opened devices run as before and then leave a line in
 * the trace file. CommandTraceBackend owns one TraceWriter and the service wrappers. A wrapper's
 * open call goes through TracedOpen, which puts the opened device inside a traced one, whose
 * commands then go through Traced. Queries such as paths, drive lists and card facts are forwarded
 * without a line. Devices and services hold the writer by reference, so they must be gone before
 * the backend that handed them out. TracedBackend decides whether any of this is built.
 */
#include "library/transport/command_trace.h"

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/error_codes.h"

namespace carvisk {
namespace {

// Puts the space before each byte but the first, so the text has no trailing blank: 0x28, 0x00
// gives "28 00". A count of 0 gives an empty text.
std::wstring Hex(const std::uint8_t* bytes, std::size_t count) {
    std::wstring text;
    for (std::size_t i = 0; i < count; ++i) {
        // Two digits and the terminator need three places; swprintf fails rather than truncates
        // when the buffer is too small.
        wchar_t byte[4];
        std::swprintf(byte, 4, L"%02X", static_cast<unsigned>(bytes[i]));
        if (i != 0) text += L' ';
        text += byte;
    }
    return text;
}

std::wstring Number(std::uint64_t value) { return std::to_wstring(value); }

std::wstring StatusText(platform::Status status) { return platform::SystemTextToUtf16(platform::StatusName(status)); }

// READ/WRITE (6), (10), (12) and (16) name their first block; a transfer from block 0 reads or writes
// the card's sector 0, which a report needs to show (never its bytes).
bool TouchesSectorZero(const platform::ScsiRequest& request) {
    // The opcode in byte 0 decides where the block address lies. The length tests keep bytes past
    // the end of the command from deciding the answer.
    const std::uint8_t* cdb = request.cdb;
    switch (cdb[0]) {
        case 0x08:
        case 0x0A:
            // The 6-byte form has a 21-bit address: the low five bits of byte 1, then bytes 2 and
            // 3. The mask drops the upper three bits, so 0xE0 in byte 1 still means block 0 when
            // the next two bytes are zero.
            return request.cdbLength >= 6 && (cdb[1] & 0x1F) == 0 && cdb[2] == 0 && cdb[3] == 0;
        case 0x28:
        case 0x2A:
        case 0xA8:
        case 0xAA:
            // The 10- and 12-byte forms share a 32-bit address in bytes 2 to 5, so one test serves
            // both. An address of 00 00 00 01 is block 1 and gives false.
            return request.cdbLength >= 10 && cdb[2] == 0 && cdb[3] == 0 && cdb[4] == 0 && cdb[5] == 0;
        case 0x88:
        case 0x8A:
            // The 16-byte form has a 64-bit address in bytes 2 to 9, and a single non-zero byte
            // there rules out block 0.
            if (request.cdbLength < 16) return false;
            for (int i = 2; i < 10; ++i)
                if (cdb[i] != 0) return false;
            return true;
        default:
            return false;
    }
}

// None leaves the switch and meets the final return, which also catches a value outside the
// enumeration, so the result is never null.
const wchar_t* DirectionText(platform::ScsiDirection direction) {
    switch (direction) {
        case platform::ScsiDirection::In:
            return L"in";
        case platform::ScsiDirection::Out:
            return L"out";
        case platform::ScsiDirection::None:
            break;
    }
    return L"none";
}

}  // namespace

// Must run after the call, because the residual, SCSI status and sense are read from the request
// the device has filled in. A 512-byte read of block 0 begins "scsi cdb=28 00 00 00 00 00 00 00 01
// 00 in 512 sector0 -> ".
std::wstring DescribeScsiRequest(const platform::ScsiRequest& request, platform::Status status) {
    // The stated length is cut to the array's size, so a larger value cannot make Hex read past
    // the CDB.
    const std::size_t cdbLength = request.cdbLength <= sizeof request.cdb ? request.cdbLength : sizeof request.cdb;
    std::wstring line = L"scsi cdb=" + Hex(request.cdb, cdbLength) + L" " + DirectionText(request.direction) + L" " +
                        Number(request.transferLength);
    // A command that names block 0 but moves no data leaves the sector alone and gets no mark.
    if (TouchesSectorZero(request) && request.transferLength != 0) line += L" sector0";
    line += L" -> " + StatusText(status);
    // The platform status and the SCSI status are separate results. With any platform status but
    // Ok the line ends here, without the device's own answer.
    if (status == platform::Status::Ok) {
        wchar_t scsiStatus[8];
        std::swprintf(scsiStatus, 8, L"0x%02X", static_cast<unsigned>(request.scsiStatus));
        line += L" status=" + std::wstring(scsiStatus) + L" residual=" + Number(request.residual);
        // Cut to the array like the CDB length; a length of 0 drops the sense field from the line
        // altogether.
        const std::size_t senseLength =
            request.senseLength <= sizeof request.sense ? request.senseLength : sizeof request.sense;
        if (senseLength != 0) line += L" sense=" + Hex(request.sense, senseLength);
    }
    return line;
}

// The wrapper comes in as a reference to an array of 31 bytes, so sizeof yields 31; with a plain
// pointer it would yield the pointer's size.
std::wstring DescribeCommandBlock(const std::uint8_t (&cbw)[31], std::uint32_t length, bool dataIn,
                                  platform::Status status, const platform::CommandBlockResult& result) {
    // The length is tested before the direction flag, so a command without a data phase reads
    // "none 0" whatever dataIn says.
    std::wstring line = L"cbw=" + Hex(cbw, sizeof cbw) + L" " +
                        (length == 0 ? L"none"
                         : dataIn    ? L"in"
                                     : L"out") +
                        L" " + Number(length) + L" -> " + StatusText(status);
    // The status wrapper's values are taken from the result only after an Ok call; other lines
    // stop at the platform status.
    if (status == platform::Status::Ok)
        line += L" csw-status=" + Number(result.status) + L" transferred=" + Number(result.transferred) + L" residue=" +
                Number(result.residue);
    return line;
}

// One writer for all devices of the backend: parallel readings share the file.
class TraceWriter {
public:
    // The tick count taken here is the zero point of the time stamps, so they count from the
    // making of the backend.
    explicit TraceWriter(CTracer& tracer) : tracer_(tracer), start_(platform::TickCount()) {}

    // Stamps a line with its start and its duration. With start_ 1000, startedAt 1250 and now 1265
    // it begins "+250ms" and ends "(15 ms)". The unsigned 32-bit differences stay right across one
    // wrap of the counter: from 0xFFFFFFF0 to 0x10 is 32. Lines are written as calls finish, so
    // with parallel devices a later line can carry an earlier stamp.
    void Write(const std::wstring& device, const std::wstring& what, std::uint32_t startedAt) {
        const std::uint32_t now = platform::TickCount();
        const std::wstring line = L"+" + Number(startedAt - start_) + L"ms " + device + L" " + what + L" (" +
                                  Number(now - startedAt) + L" ms)\n";
        // Taken once the text is complete, so threads wait only for the file. It is still held in
        // the handler below, which keeps switching the file off in step with other writers.
        const std::lock_guard<std::mutex> lock(tracer_.Mutex());
        try {
            tracer_.File().WriteLine(line);
        } catch (const CError&) {
            // A full disk ends the trace, never the reading it describes.
            tracer_.File().SetEnabled(false);
        }
    }

private:
    // Not owned: the tracer, with its file and mutex, has to outlive the writer.
    CTracer& tracer_;
    std::uint32_t start_;
};

namespace {

// Every traced call: the call itself, then one line for `device` that `describe` makes of its status.
template <typename Call, typename Describe>
platform::Status Traced(TraceWriter& writer, const std::wstring& device, Call call, Describe describe) {
    // Read before the call so that the duration covers it. The end is read in Write, after
    // describe has built its text, so that small cost is included too.
    const std::uint32_t startedAt = platform::TickCount();
    const platform::Status status = call();
    // Describing comes after the call because the describing lambdas hold references to results
    // the call fills in. A call that throws skips this step and leaves no line.
    writer.Write(device, describe(status), startedAt);
    return status;
}

// The line of a call whose only outcome is its status: "lock -> ok".
auto Outcome(std::wstring what) {
    // The text is moved into the returned lambda, which outlives this function's parameter; a
    // captured reference would dangle by the time Traced calls it.
    return [what = std::move(what)](platform::Status status) { return what + L" -> " + StatusText(status); };
}

// What every traced device keeps: the device it forwards to, the name its lines carry, the writer.
template <typename Device>
class TracedDevice : public Device {
public:
    // Takes over the opened device, so destroying the wrapper destroys the device as well.
    TracedDevice(std::unique_ptr<Device> inner, std::wstring path, TraceWriter& writer)
        : inner_(std::move(inner)), path_(std::move(path)), writer_(writer) {}

protected:
    template <typename Call, typename Describe>
    platform::Status Trace(Call call, Describe describe) {
        // Binds the device's own name and the shared writer, leaving derived classes to supply
        // just the call and its description.
        return Traced(writer_, path_, call, describe);
    }
    Device& Inner() { return *inner_; }

private:
    std::unique_ptr<Device> inner_;
    std::wstring path_;
    TraceWriter& writer_;
};

class TracedVolume final : public TracedDevice<platform::Volume> {
public:
    using TracedDevice::TracedDevice;

    platform::Status SendScsi(platform::ScsiRequest& request) override {
        // Both lambdas refer to the same request, so the line shows it as the inner device left
        // it.
        return Trace([&] { return Inner().SendScsi(request); },
                     [&](platform::Status status) { return DescribeScsiRequest(request, status); });
    }
    platform::Status Lock() override {
        return Trace([&] { return Inner().Lock(); }, Outcome(L"lock"));
    }
    platform::Status Unlock() override {
        return Trace([&] { return Inner().Unlock(); }, Outcome(L"unlock"));
    }
    // Forwarded without a line although it returns a status, so mount checks do not show up in a
    // trace.
    platform::Status IsMounted() override { return Inner().IsMounted(); }
    bool WriteProtected() override { return Inner().WriteProtected(); }
};

class TracedDriverRoadDevice final : public TracedDevice<platform::DriverRoadDevice> {
public:
    using TracedDevice::TracedDevice;

    platform::Status SendCommandBlock(const std::uint8_t (&cbw)[31], void* data, std::uint32_t length, bool dataIn,
                                      platform::CommandBlockResult& result) override {
        // The data pointer goes to the inner device alone; the description gets the wrapper and
        // the length, which keeps the data phase out of the trace.
        return Trace(
            [&] { return Inner().SendCommandBlock(cbw, data, length, dataIn, result); },
            [&](platform::Status status) { return DescribeCommandBlock(cbw, length, dataIn, status, result); });
    }
    platform::Status ResetPipe(int endpoint) override {
        // The endpoint is printed in decimal, so 0x81 appears as 129.
        return Trace([&] { return Inner().ResetPipe(endpoint); },
                     Outcome(L"reset-pipe " + Number(static_cast<std::uint64_t>(endpoint))));
    }
    // Outcome would not do here, since the version is a second result; the lambda reads it by
    // reference once the call has returned.
    platform::Status DriverVersion(std::uint32_t& version) override {
        return Trace([&] { return Inner().DriverVersion(version); },
                     [&](platform::Status status) {
                         return L"driver-version -> " + StatusText(status) + L" " + Number(version);
                     });
    }
};

class TracedPassThroughDevice final : public TracedDevice<platform::PassThroughDevice> {
public:
    using TracedDevice::TracedDevice;

    platform::Status SendScsi(platform::ScsiRequest& request) override {
        return Trace([&] { return Inner().SendScsi(request); },
                     [&](platform::Status status) { return DescribeScsiRequest(request, status); });
    }
};

// Opens a device through `open` and traces the opening; what opened is handed out traced.
template <typename Wrapper, typename Device, typename Open>
platform::Status TracedOpen(TraceWriter& writer, const std::wstring& path, const wchar_t* what, Open open,
                            std::unique_ptr<Device>& out) {
    // The device is opened into a local pointer, so the caller's pointer is replaced only when
    // there is a device to wrap. Otherwise `out` keeps what it held.
    std::unique_ptr<Device> opened;
    const platform::Status status = Traced(
        writer, path, [&] { return open(opened); }, Outcome(what));
    // The pointer decides, not the status. The path is copied into the wrapper and becomes the
    // name on that device's later lines.
    if (opened) out = std::make_unique<Wrapper>(std::move(opened), path, writer);
    return status;
}

}  // namespace

// Opening a volume is the one operation here that writes a line, and the volume it hands out
// traces itself. The rest answer straight from the inner service.
class TracedVolumeService final : public platform::VolumeService {
public:
    TracedVolumeService(platform::VolumeService& inner, TraceWriter& writer) : inner_(inner), writer_(writer) {}

    std::wstring VolumePath(const std::wstring& driveName) override { return inner_.VolumePath(driveName); }
    std::wstring RootFolder(const std::wstring& driveName) override { return inner_.RootFolder(driveName); }
    platform::Status OpenVolume(const std::wstring& volumePath, std::unique_ptr<platform::Volume>& out) override {
        return TracedOpen<TracedVolume>(
            writer_, volumePath, L"open-volume",
            [&](std::unique_ptr<platform::Volume>& opened) { return inner_.OpenVolume(volumePath, opened); }, out);
    }
    platform::Status GetVolumeInformation(const std::wstring& driveName, platform::VolumeInformation& out) override {
        return inner_.GetVolumeInformation(driveName, out);
    }
    platform::Status GetFreeSpace(const std::wstring& driveName, platform::FreeSpace& out) override {
        return inner_.GetFreeSpace(driveName, out);
    }
    platform::Status GetClusterGeometry(const std::wstring& driveName, platform::ClusterGeometry& out) override {
        return inner_.GetClusterGeometry(driveName, out);
    }
    std::vector<platform::DriveEntry> ListDrives() override { return inner_.ListDrives(); }
    bool VolumeLocksUnsupported() override { return inner_.VolumeLocksUnsupported(); }
    std::string CardSerialNumber(const std::wstring& driveName) override { return inner_.CardSerialNumber(driveName); }
    platform::Status FileSystemId(const std::wstring& driveName, std::uint64_t& id) override {
        return inner_.FileSystemId(driveName, id);
    }
    bool HoldsRunningSystem(const std::wstring& volumePath) override { return inner_.HoldsRunningSystem(volumePath); }
    std::string InUseReason() override { return inner_.InUseReason(); }
    bool UsedBeyondSight(const std::wstring& volumePath) override { return inner_.UsedBeyondSight(volumePath); }
    std::wstring DiskOf(const std::wstring& driveName) override { return inner_.DiskOf(driveName); }

private:
    platform::VolumeService& inner_;
    TraceWriter& writer_;
};

class TracedReaderService final : public platform::ReaderService {
public:
    TracedReaderService(platform::ReaderService& inner, TraceWriter& writer) : inner_(inner), writer_(writer) {}

    platform::Status OpenDriverRoad(const std::wstring& devicePath,
                                    std::unique_ptr<platform::DriverRoadDevice>& out) override {
        // The two ways to open a reader carry different texts, so a trace shows which one was
        // tried for the same device path.
        return TracedOpen<TracedDriverRoadDevice>(
            writer_, devicePath, L"open-reader driver",
            [&](std::unique_ptr<platform::DriverRoadDevice>& opened) {
                return inner_.OpenDriverRoad(devicePath, opened);
            },
            out);
    }
    platform::Status OpenPassThrough(const std::wstring& devicePath,
                                     std::unique_ptr<platform::PassThroughDevice>& out) override {
        return TracedOpen<TracedPassThroughDevice>(
            writer_, devicePath, L"open-reader pass-through",
            [&](std::unique_ptr<platform::PassThroughDevice>& opened) {
                return inner_.OpenPassThrough(devicePath, opened);
            },
            out);
    }
    std::vector<std::wstring> ListReaders() override { return inner_.ListReaders(); }

private:
    platform::ReaderService& inner_;
    TraceWriter& writer_;
};

namespace {

// One batch of SD commands: each command's kind, argument and pause, never the block's bytes.
std::wstring DescribeSdBatch(std::span<const platform::SdCommand> batch, platform::Status status) {
    // A read with argument 0x10 and a pause of 500 gives "sd gen_cmd-read 0x00000010 pause=500us;
    // -> " and the status. An empty batch gives "sd -> " and the status.
    std::wstring line = L"sd";
    for (const platform::SdCommand& command : batch) {
        wchar_t arg[16];
        std::swprintf(arg, sizeof arg / sizeof arg[0], L"0x%08X", static_cast<unsigned>(command.arg));
        // A kind that is neither of the two GenCmd values is printed as send_ext_csd, so a new
        // kind needs a branch of its own here.
        line += command.kind == platform::SdCommandKind::GenCmdRead    ? L" gen_cmd-read "
                : command.kind == platform::SdCommandKind::GenCmdWrite ? L" gen_cmd-write "
                                                                       : L" send_ext_csd ";
        line += arg;
        if (command.pauseAfterMicroseconds != 0) line += L" pause=" + Number(command.pauseAfterMicroseconds) + L"us";
        line += L";";
    }
    return line + L" -> " + StatusText(status);
}

class TracedSdCardChannel final : public platform::SdCardChannel {
public:
    TracedSdCardChannel(std::unique_ptr<platform::SdCardChannel> inner, std::wstring path, TraceWriter& writer)
        : inner_(std::move(inner)), path_(std::move(path)), writer_(writer) {}
    platform::Status Send(std::span<const platform::SdCommand> batch) override {
        // The batch is passed on whole and gets one line with one duration. The span only views
        // the caller's commands, which is enough because the line is made before Send returns.
        return Traced(
            writer_, path_, [&] { return inner_->Send(batch); },
            [&](platform::Status status) { return DescribeSdBatch(batch, status); });
    }

private:
    std::unique_ptr<platform::SdCardChannel> inner_;
    std::wstring path_;
    TraceWriter& writer_;
};

}  // namespace

class TracedSdCardService final : public platform::SdCardService {
public:
    TracedSdCardService(platform::SdCardService& inner, TraceWriter& writer) : inner_(inner), writer_(writer) {}

    // Returns a status but writes no line; on this service only opening a card is traced.
    platform::Status Describe(const std::wstring& device, platform::SdCardFacts& out) override {
        return inner_.Describe(device, out);
    }
    platform::Status Open(const std::wstring& device, std::unique_ptr<platform::SdCardChannel>& out) override {
        return TracedOpen<TracedSdCardChannel>(
            writer_, device, L"open-sd-card",
            [&](std::unique_ptr<platform::SdCardChannel>& opened) { return inner_.Open(device, opened); }, out);
    }
    std::vector<std::wstring> ListCards() override { return inner_.ListCards(); }

private:
    platform::SdCardService& inner_;
    TraceWriter& writer_;
};

// The services are built from *writer_, which works because the class declares writer_ before
// them. The same order destroys the writer after the services that refer to it.
CommandTraceBackend::CommandTraceBackend(platform::Backend& inner, CTracer& tracer)
    : inner_(inner),
      writer_(std::make_unique<TraceWriter>(tracer)),
      volumes_(std::make_unique<TracedVolumeService>(inner.Volumes(), *writer_)),
      readers_(std::make_unique<TracedReaderService>(inner.Readers(), *writer_)),
      sdCards_(std::make_unique<TracedSdCardService>(inner.SdCards(), *writer_)) {}

// Defined here, where the classes behind the unique_ptr members are complete; the header only
// declares them.
CommandTraceBackend::~CommandTraceBackend() = default;

platform::VolumeService& CommandTraceBackend::Volumes() { return *volumes_; }
platform::ReaderService& CommandTraceBackend::Readers() { return *readers_; }
platform::SdCardService& CommandTraceBackend::SdCards() { return *sdCards_; }

std::wstring TraceFileFromEnvironment() {
    // An absent variable becomes an empty string, which TracedBackend takes as no trace.
    const std::optional<std::string> path = platform::TrustedEnvironment("CARVISK_TRACE");
    return path ? platform::SystemTextToUtf16(*path) : std::wstring();
}

TracedBackend::TracedBackend(platform::Backend& backend, const std::wstring& traceFile) : backend_(backend) {
    // Both pointers stay null, and Get() then returns the original backend.
    if (traceFile.empty()) return;
    tracer_ = std::make_unique<CTracer>(0);
    // The order matters: the file is opened and enabled before the heading is written, and the
    // tracing backend comes last because it needs an open file.
    tracer_->File().Open(backend.Files(), traceFile);
    tracer_->File().SetEnabled(true);
    // Written directly and not through TraceWriter, so a CError from this first line reaches the
    // caller instead of silently ending the trace.
    tracer_->File().WriteLine(L"carvisk command trace (" + platform::SystemTextToUtf16(backend.Name()) +
                              L" backend): time, device, command, data direction and length, result\n");
    trace_ = std::make_unique<CommandTraceBackend>(backend, *tracer_);
}

}  // namespace carvisk
