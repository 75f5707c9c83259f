// Preloaded into a test: fsync and fdatasync fail with EIO for every file whose path holds the text
// of MAVELOR_FAIL_SYNC (an unnamed temporary file shows as its folder), as on a medium that cannot write back
// what it took. Others go to the system.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

namespace {
bool failsFor(int fd)
{
    const char* part = std::getenv("MAVELOR_FAIL_SYNC");
    if (!part || !*part)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n < 0)
        return false;
    path[n] = '\0';
    return std::strstr(path, part) != nullptr;
}

using SyncCall = int (*)(int);

SyncCall next(const char* name)
{
    return reinterpret_cast<SyncCall>(::dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {
// Looked up by the test to know the shim is in place.
int mavelor_failing_sync = 1;

int fsync(int fd)
{
    if (failsFor(fd)) {
        errno = EIO;
        return -1;
    }
    static const SyncCall real = next("fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    if (failsFor(fd)) {
        errno = EIO;
        return -1;
    }
    static const SyncCall real = next("fdatasync");
    return real(fd);
}
}
