// Directory listings that fail part way, as a sysfs listing can when a device goes away during the
// walk: while a ReaddirFault lives, this program's readdir stands in for the C library's and fails
// with EIO once the given number of calls went through.
#pragma once

namespace carvisk::testing {

class ReaddirFault {
public:
    explicit ReaddirFault(int callsThatPass);
    ~ReaddirFault();
    ReaddirFault(const ReaddirFault&) = delete;
    ReaddirFault& operator=(const ReaddirFault&) = delete;
    bool Failed() const;  // whether a call failed
};

}  // namespace carvisk::testing
