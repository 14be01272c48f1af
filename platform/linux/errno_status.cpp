// One mapping from errno to Status for every native Linux call.
#include <cerrno>

#include "platform/linux/native_services.h"

namespace carvisk::platform::native {

// Zero gives Ok, so a function that returns 0 or an errno, as MmcChannel::SubmitAll does, can have
// its result passed straight in.
Status StatusFromErrno(int error) {
    switch (error) {
        case 0:
            return Status::Ok;
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
        case ENXIO:
            return Status::NotFound;
        case ENOMEDIUM:
            return Status::NotReady;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return Status::AccessDenied;
        // On Linux EAGAIN has the same value as EWOULDBLOCK, so it ends here too.
        case EBUSY:
        case EWOULDBLOCK:
        case ETXTBSY:
            return Status::InUse;
        case EINVAL:
        case ENAMETOOLONG:
        case EBADF:
        case ELOOP:
        case EFBIG:
        case EOVERFLOW:
            return Status::InvalidArgument;
        case ENOTSUP:
        case ENOSYS:
        case ENOTTY:
            return Status::NotSupported;
        case ENOMEM:
            return Status::NoMemory;
        // EEXIST, ENOSPC and ETIMEDOUT land here; a caller to whom EEXIST means something else
        // tests it first, as MakeFolder does.
        default:
            return Status::IoError;
    }
}

}  // namespace carvisk::platform::native
