// The native Linux backend: local files, block devices and the vendor reader.
#include "platform/linux/native_services.h"
#include "platform/linux/reader_service.h"
#include "platform/linux/volume_service.h"

namespace carvisk::platform {
namespace {

// Owns one service of each kind, made in the constructor and kept until the backend is destroyed.
// The accessors return references to these same objects on every call, so a caller must not use
// one after the backend is gone.
class LinuxBackend final : public Backend {
public:
    LinuxBackend()
        : files_(native::MakeFileService()),
          volumes_(native::MakeVolumeService()),
          readers_(native::MakeReaderService()) {}
    FileService& Files() override { return *files_; }
    VolumeService& Volumes() override { return *volumes_; }
    ReaderService& Readers() override { return *readers_; }
    const char* Name() const override { return "native"; }

private:
    // Construction follows this order, files first, and destruction runs in reverse.
    std::unique_ptr<FileService> files_;
    std::unique_ptr<VolumeService> volumes_;
    std::unique_ptr<ReaderService> readers_;
};

}  // namespace

std::unique_ptr<Backend> MakeNativeBackend() { return std::make_unique<LinuxBackend>(); }

}  // namespace carvisk::platform
