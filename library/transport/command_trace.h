// A trace of every command that reaches a device, for bug reports from real hardware: a backend that
// forwards everything to another one and writes one line per device call to a trace file. It
// records commands (CDBs, command block wrappers, SD commands with their arguments), direction, length, status, sense,
// residue and time, never the bytes of a data phase, so no user data of the card; a transfer that touches sector 0 is
// marked as such.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/debug_trace.h"
#include "platform/platform.h"
#include "platform/scsi_request.h"

namespace carvisk {

class TraceWriter;
class TracedVolumeService;
class TracedReaderService;
class TracedSdCardService;

// The line a finished SCSI request is traced with (without time stamp and device).
std::wstring DescribeScsiRequest(const platform::ScsiRequest& request, platform::Status status);
// The line a finished command block wrapper is traced with.
std::wstring DescribeCommandBlock(const std::uint8_t (&cbw)[31], std::uint32_t length, bool dataIn,
                                  platform::Status status, const platform::CommandBlockResult& result);

class CommandTraceBackend final : public platform::Backend {
public:
    // `tracer`'s file must be open; both `inner` and `tracer` outlive this backend.
    CommandTraceBackend(platform::Backend& inner, CTracer& tracer);
    ~CommandTraceBackend() override;
    CommandTraceBackend(const CommandTraceBackend&) = delete;
    CommandTraceBackend& operator=(const CommandTraceBackend&) = delete;

    platform::FileService& Files() override { return inner_.Files(); }
    platform::VolumeService& Volumes() override;
    platform::ReaderService& Readers() override;
    platform::SdCardService& SdCards() override;
    const char* Name() const override { return inner_.Name(); }
    std::string WhyUnavailable() const override { return inner_.WhyUnavailable(); }

private:
    platform::Backend& inner_;
    std::unique_ptr<TraceWriter> writer_;
    std::unique_ptr<TracedVolumeService> volumes_;
    std::unique_ptr<TracedReaderService> readers_;
    std::unique_ptr<TracedSdCardService> sdCards_;
};

// Where a trace goes, for hosts of the library: the environment's CARVISK_TRACE (ignored by a process
// with raised privileges, as CARVISK_SIM is); empty when no trace was asked for.
std::wstring TraceFileFromEnvironment();

// The backend a program or the library works on: `backend` itself, or a trace over it when `traceFile`
// is not empty. The trace file is created (or emptied) here; a trace that cannot be created raises
// CError with the file's name, before any device is touched.
class TracedBackend {
public:
    TracedBackend(platform::Backend& backend, const std::wstring& traceFile);
    platform::Backend& Get() { return trace_ ? *trace_ : backend_; }

private:
    platform::Backend& backend_;
    std::unique_ptr<CTracer> tracer_;
    std::unique_ptr<CommandTraceBackend> trace_;
};

}  // namespace carvisk
