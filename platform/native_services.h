// The services each native backend (linux/, win32/) provides; native_backend.cpp puts them together.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace carvisk::platform::native {

std::unique_ptr<FileService> MakeFileService();
std::unique_ptr<VolumeService> MakeVolumeService();
std::unique_ptr<ReaderService> MakeReaderService();
// Cards in built-in slots; a system without that road returns NoSdCardService.
std::unique_ptr<SdCardService> MakeSdCardService();

}  // namespace carvisk::platform::native
