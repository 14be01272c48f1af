// MakeSimBackend: the world file named by CARVISK_SIM served as a backend. Paths below a simulated
// drive ("E:\SmartFile4730.txt") go to that drive's simulated file system; every other path goes to
// the native file service, so configuration files and reports still land on the real disk.
#include "platform/sim/sim_backend.h"

#include <exception>
#include <map>
#include <mutex>

#include "platform/sim/sim_file_system.h"
#include "platform/sim/sim_readers.h"
#include "platform/sim/sim_sd_cards.h"
#include "platform/sim/sim_volumes.h"

namespace carvisk::platform {
namespace {

// Each method asks Simulated for the path's file system and, on null, hands the unchanged path to
// the service from Native. files_ is filled at construction and not changed afterwards; native_ is
// created later and therefore needs mutex_.
class SimFileService final : public FileService {
public:
    SimFileService(std::shared_ptr<sim::World> world,
                   std::map<std::wstring, std::shared_ptr<simfs::SimFileSystem>> files)
        : world_(std::move(world)), files_(std::move(files)) {}

    Status Open(const std::wstring& path, std::uint32_t access, Disposition disposition, std::uint32_t flags,
                std::uint32_t share, std::unique_ptr<File>& out) override {
        // The simulated file system takes paths relative to its root, so the drive prefix is cut
        // off: "E:\SmartFile4730.txt" arrives there as "SmartFile4730.txt".
        if (auto* fs = Simulated(path)) return fs->Open(path.substr(3), access, disposition, flags, share, out);
        return Native().Open(path, access, disposition, flags, share, out);
    }
    Status Delete(const std::wstring& path) override {
        if (auto* fs = Simulated(path)) return fs->Delete(path.substr(3));
        return Native().Delete(path);
    }
    bool Exists(const std::wstring& path) override {
        if (auto* fs = Simulated(path)) return fs->Exists(path.substr(3));
        return Native().Exists(path);
    }
    Status MakeFolder(const std::wstring& path) override {
        if (auto* fs = Simulated(path)) return fs->MakeFolder(path.substr(3));
        return Native().MakeFolder(path);
    }

    // A simulated path must exist to get an id; otherwise the answer is NotFound and id stays as
    // it was. The id comes from the drive's configured name, as in SimFile::FileSystemId, so a
    // path and an open file on the same drive give equal ids.
    Status FileSystemIdOf(const std::wstring& path, std::uint64_t& id) override {
        if (auto* fs = Simulated(path)) {
            if (!fs->Exists(path.substr(3))) return Status::NotFound;
            id = simfs::SimFileSystemId(world_->FindDrive(simfs::DriveOfPath(*world_, path))->Settings().name);
            return Status::Ok;
        }
        return Native().FileSystemIdOf(path, id);
    }

private:
    // Null means that the path lies on no simulated drive, or on one without an entry in files_;
    // the callers then use the native service. The map is keyed by Settings().name, so the drive
    // is looked up first to get that name. The pointer is borrowed from files_.
    simfs::SimFileSystem* Simulated(const std::wstring& path) {
        const std::wstring drive = simfs::DriveOfPath(*world_, path);
        if (drive.empty()) return nullptr;
        auto it = files_.find(world_->FindDrive(drive)->Settings().name);
        return it != files_.end() ? it->second.get() : nullptr;
    }

    // Made at the first path that needs it, so a run that stays on simulated file systems creates
    // no native backend here. The lock covers only the creation; the reference outlives it because
    // native_ is not replaced while the service exists.
    FileService& Native() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!native_) native_ = MakeNativeBackend();
        return native_->Files();
    }

    std::shared_ptr<sim::World> world_;
    std::map<std::wstring, std::shared_ptr<simfs::SimFileSystem>> files_;
    std::mutex mutex_;
    std::unique_ptr<Backend> native_;
};

class SimBackend final : public Backend {
public:
    explicit SimBackend(std::shared_ptr<sim::World> world) : world_(std::move(world)) {
        // Both services get a copy of this map, but the copies share the SimFileSystem objects, so
        // they refer to the same files and cluster counts.
        std::map<std::wstring, std::shared_ptr<simfs::SimFileSystem>> files;
        for (const auto& drive : world_->drives) {
            if (!drive->Settings().fileSystem.empty()) {
                files[drive->Settings().name] = std::make_shared<simfs::SimFileSystem>(drive);
            }
        }
        files_ = std::make_unique<SimFileService>(world_, files);
        volumes_ = std::make_unique<simfs::SimVolumeService>(world_, files);
        readers_ = std::make_unique<simfs::SimReaderService>(world_);
        sdCards_ = simfs::MakeSimSdCardService(world_);
    }

    FileService& Files() override { return *files_; }
    VolumeService& Volumes() override { return *volumes_; }
    ReaderService& Readers() override { return *readers_; }
    SdCardService& SdCards() override { return *sdCards_; }
    const char* Name() const override { return "sim"; }
    const std::shared_ptr<sim::World>& World() const { return world_; }

private:
    std::shared_ptr<sim::World> world_;
    std::unique_ptr<SimFileService> files_;
    std::unique_ptr<simfs::SimVolumeService> volumes_;
    std::unique_ptr<simfs::SimReaderService> readers_;
    std::unique_ptr<SdCardService> sdCards_;
};

}  // namespace

std::unique_ptr<Backend> MakeSimBackendForWorld(std::shared_ptr<sim::World> world) {
    return std::make_unique<SimBackend>(std::move(world));
}

std::shared_ptr<sim::World> SimWorldOf(Backend& backend) {
    auto* sim = dynamic_cast<SimBackend*>(&backend);
    return sim != nullptr ? sim->World() : nullptr;
}

// A std::exception from loading the world or building the backend becomes a null result with its
// text in error. On success error is left untouched, so test the pointer, not the string.
std::unique_ptr<Backend> MakeSimBackend(const std::string& worldPath, std::string& error) {
    try {
        return MakeSimBackendForWorld(sim::LoadWorldFile(worldPath));
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

}  // namespace carvisk::platform
