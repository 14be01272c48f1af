// No vendor reader support yet: opening a reader is refused as unsupported.
#include "platform/native_services.h"

namespace carvisk::platform::native {
namespace {

class WindowsReaderService final : public ReaderService {
public:
    Status Open(const std::wstring&, ReaderRoad, std::unique_ptr<ReaderDevice>&) override {
        return Status::NotSupported;
    }
};

}  // namespace

std::unique_ptr<ReaderService> MakeReaderService() { return std::make_unique<WindowsReaderService>(); }

}  // namespace carvisk::platform::native
