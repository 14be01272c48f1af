// The native backend: the target system's files, volumes, vendor reader and built-in slot services.
#include "platform/native_services.h"

namespace carvisk::platform {
namespace {

// Owns its four services from construction to destruction, so a reference from an accessor is
// valid only while this backend lives.
class NativeBackend final : public Backend {
public:
    NativeBackend()
        : files_(native::MakeFileService()),
          volumes_(native::MakeVolumeService()),
          readers_(native::MakeReaderService()),
          sdCards_(native::MakeSdCardService()) {}
    // The accessors dereference without a check, so each factory must return a real object; a
    // system without card slots supplies NoSdCardService, not null.
    FileService& Files() override { return *files_; }
    VolumeService& Volumes() override { return *volumes_; }
    ReaderService& Readers() override { return *readers_; }
    SdCardService& SdCards() override { return *sdCards_; }
    const char* Name() const override { return "native"; }

private:
    std::unique_ptr<FileService> files_;
    std::unique_ptr<VolumeService> volumes_;
    std::unique_ptr<ReaderService> readers_;
    std::unique_ptr<SdCardService> sdCards_;
};

}  // namespace

// Each call builds a separate backend with its own services; sharing one per process is left to
// CurrentBackend().
std::unique_ptr<Backend> MakeNativeBackend() { return std::make_unique<NativeBackend>(); }

}  // namespace carvisk::platform
