// The native Windows backend: local files, drive volumes and the vendor reader.
#include "platform/win32/native_services.h"
#include "platform/win32/reader_service.h"
#include "platform/win32/volume_service.h"

namespace carvisk::platform {
namespace {

// Ties the file, volume and reader services together behind one Backend. The constructor makes all
// three, and the backend owns them for its whole life. The accessors lend references without
// giving up ownership, so nothing obtained through them may be used after the backend is
// destroyed.
class WindowsBackend final : public Backend {
public:
    WindowsBackend()
        : files_(native::MakeFileService()),
          volumes_(native::MakeVolumeService()),
          readers_(native::MakeReaderService()) {}
    FileService& Files() override { return *files_; }
    VolumeService& Volumes() override { return *volumes_; }
    ReaderService& Readers() override { return *readers_; }
    const char* Name() const override { return "native"; }

private:
    std::unique_ptr<FileService> files_;
    std::unique_ptr<VolumeService> volumes_;
    std::unique_ptr<ReaderService> readers_;
};

}  // namespace

std::unique_ptr<Backend> MakeNativeBackend() { return std::make_unique<WindowsBackend>(); }

}  // namespace carvisk::platform
