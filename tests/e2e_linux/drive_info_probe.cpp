// carvisk_e2e_drive_info DRIVE: one drive information refresh through the native backend, printed as
// key=value lines for the end-to-end script to hold against what the kernel reports.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "common/drive_info.h"
#include "common/error.h"
#include "common/usb_drive.h"
#include "platform/platform.h"

namespace {

// Converts the drive argument to UTF-16, refreshes a CDriveInfo for it and prints the values it
// then holds. The mounted state does not come from that refresh: MountedState opens the volume
// itself and asks it. Names and messages pass through Narrow on their way out, as the library
// keeps them as wide strings.
std::string Narrow(const std::wstring& text) { return carvisk::platform::Utf16ToSystemText(text); }

// "1" when the volume opens and reports a mounted file system, else the status name.
std::string MountedState(const std::wstring& drive) {
    auto& volumes = carvisk::platform::CurrentBackend().Volumes();
    std::unique_ptr<carvisk::platform::Volume> volume;
    carvisk::platform::Status status =
        volumes.OpenVolume(carvisk::platform::CurrentBackend().Volumes().VolumePath(drive), volume);
    // Asked only after a successful open, since volume stays a null pointer otherwise. The status
    // of whichever step failed is the one named.
    if (status == carvisk::platform::Status::Ok) status = volume->IsMounted();
    return status == carvisk::platform::Status::Ok ? "1" : carvisk::platform::StatusName(status);
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for a wrong call, 1 for a failed refresh, 0 once the lines are printed. A
    // failed mount check still exits with 0 and shows in the value of "mounted".
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " DRIVE\n";
        return 2;
    }
    const std::wstring drive = carvisk::platform::SystemTextToUtf16(argv[1]);
    carvisk::CDriveInfo info(drive);
    try {
        // Must come before the getters below. If it throws, the message goes to stderr and stdout
        // stays empty, so the script cannot take half a result for a whole one.
        info.Refresh(carvisk::platform::CurrentBackend().Volumes());
    } catch (const carvisk::CError& e) {
        std::fprintf(stderr, "refresh failed: 0x%X %s\n", static_cast<unsigned>(e.Code()), Narrow(e.Message()).c_str());
        return 1;
    }
    std::cout << "backend=" << carvisk::platform::CurrentBackend().Name() << '\n'
              << "fileSystem=" << Narrow(info.FileSystemName()) << '\n'
              << "volumeInfoValid=" << info.VolumeInfoValid() << '\n'
              << "freeSpaceValid=" << info.FreeSpaceValid() << '\n'
              << "sizeValid=" << info.SizeValid() << '\n'
              << "readOnly=" << info.ReadOnly() << '\n'
              << "mediumSize=" << info.MediumSize() << '\n'
              << "totalBytes=" << info.TotalBytes() << '\n'
              << "totalFreeBytes=" << info.TotalFreeBytes() << '\n'
              << "freeBytesToCaller=" << info.FreeBytesToCaller() << '\n'
              << "mounted=" << MountedState(drive) << '\n';
    return 0;
}
