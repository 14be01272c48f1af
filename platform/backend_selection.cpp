// Chooses the process-wide backend once: the simulated world named by CARVISK_SIM, else native.
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace carvisk::platform {
namespace {

// Answers every device and file request with NotSupported: used when CARVISK_SIM names a world that
// cannot be loaded, so that nothing falls through to real hardware.
class UnavailableBackend final : public Backend, FileService, VolumeService, ReaderService {
public:
    // The reason is kept so that WhyUnavailable can report it, since the requests themselves
    // answer only with a status.
    explicit UnavailableBackend(std::string why) : why_(std::move(why)) {}
    FileService& Files() override { return *this; }
    VolumeService& Volumes() override { return *this; }
    ReaderService& Readers() override { return *this; }
    const char* Name() const override { return "unavailable"; }
    std::string WhyUnavailable() const override { return why_; }

    Status Open(const std::wstring&, std::uint32_t, Disposition, std::uint32_t, std::uint32_t,
                std::unique_ptr<File>&) override {
        return Status::NotSupported;
    }
    Status Delete(const std::wstring&) override { return Status::NotSupported; }
    // With no status to return, the services answer as if nothing were there: no file exists here,
    // and ListDrives is empty.
    bool Exists(const std::wstring&) override { return false; }
    Status MakeFolder(const std::wstring&) override { return Status::NotSupported; }

    std::wstring VolumePath(const std::wstring& name) override { return name; }
    std::wstring RootFolder(const std::wstring&) override { return {}; }
    Status OpenVolume(const std::wstring&, std::unique_ptr<Volume>&) override { return Status::NotSupported; }
    Status GetVolumeInformation(const std::wstring&, VolumeInformation&) override { return Status::NotSupported; }
    Status GetFreeSpace(const std::wstring&, FreeSpace&) override { return Status::NotSupported; }
    Status GetClusterGeometry(const std::wstring&, ClusterGeometry&) override { return Status::NotSupported; }
    std::vector<DriveEntry> ListDrives() override { return {}; }
    bool VolumeLocksUnsupported() override { return false; }

    Status OpenDriverRoad(const std::wstring&, std::unique_ptr<DriverRoadDevice>&) override {
        return Status::NotSupported;
    }
    Status OpenPassThrough(const std::wstring&, std::unique_ptr<PassThroughDevice>&) override {
        return Status::NotSupported;
    }

private:
    std::string why_;
};

// The mutex guards both other members; each function that touches them locks it first.
struct Selection {
    std::mutex mutex;
    std::unique_ptr<Backend> backend;
    std::string simulationError;
};

// A function-local static is built on the first call and only once even with several threads, so
// callers running during static initialization find it ready.
Selection& State() {
    static Selection selection;
    return selection;
}

}  // namespace

// The first call makes the backend and later calls return the same one, so a change to CARVISK_SIM
// after that has no effect. The lock covers the creation, so two threads calling first cannot
// build two backends. It does not cover use of the returned reference.
Backend& CurrentBackend() {
    Selection& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.backend) {
        // A world names files to create and change, so a process with more rights than its caller never
        // takes it from the environment.
        const std::optional<std::string> world = TrustedEnvironment("CARVISK_SIM");
        // A variable set to an empty text counts as unset and selects the native backend.
        if (world && !world->empty()) {
            s.backend = MakeSimBackend(*world, s.simulationError);
            if (!s.backend) {
                s.backend = std::make_unique<UnavailableBackend>(
                    "the simulated world CARVISK_SIM names could not be loaded: " + s.simulationError);
            }
        } else {
            s.backend = MakeNativeBackend();
        }
    }
    return *s.backend;
}

// Empty until CurrentBackend has tried to load a world, because asking for the error does not
// itself select a backend. The text is returned as a copy, so it stays valid after the lock is
// released.
std::string SimulationError() {
    Selection& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.simulationError;
}

// Destroys the previous backend, so references obtained earlier from CurrentBackend must no longer
// be in use. Passing null makes the next CurrentBackend call choose again from the environment.
void SetBackendForTesting(std::unique_ptr<Backend> backend) {
    Selection& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.backend = std::move(backend);
    s.simulationError.clear();
}

const char* StatusName(Status status) {
    switch (status) {
        case Status::Ok:
            return "ok";
        case Status::NotFound:
            return "not found";
        case Status::NotReady:
            return "not ready";
        case Status::AccessDenied:
            return "access denied";
        case Status::InUse:
            return "in use";
        case Status::InvalidArgument:
            return "invalid argument";
        case Status::IoError:
            return "I/O error";
        case Status::NotSupported:
            return "not supported";
        case Status::NoMemory:
            return "out of memory";
    }
    // Reached only by a value outside the enumerators above; without a default label, compilers
    // can warn when a new status has no case.
    return "unknown";
}

}  // namespace carvisk::platform
