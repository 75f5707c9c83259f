#include "NoReplace.h"

#include "CopyInternals.h"
#include "PerDevice.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// File systems that refused RENAME_NOREPLACE. Should the number come back for another file system,
// its claims go by the link below, which replaces nothing either.
DeviceSet& noReplaceRefused()
{
    static DeviceSet devices;
    return devices;
}

int renameUnlessTaken(const QByteArray& from, const QByteArray& to, bool lockHeld,
                      std::optional<dev_t> device = std::nullopt)
{
    if (!device || !noReplaceRefused().contains(*device)) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        if (device)
            noReplaceRefused().insert(*device);
    }
    // A hard link cannot replace either.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
        return errno;
    // Neither (FAT): look, then rename, with every other claim of this program held off.
    std::optional<FolderClaimLock> lock;
    if (!lockHeld)
        lock.emplace(FileIo::folderOf(to));
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}
} // namespace

FolderClaimLock::FolderClaimLock(const QByteArray& folder)
{
    // flock on the folder itself: no lock file to leave behind, and FUSE file systems that know no
    // locks of their own get the kernel's local ones, which is what two processes here need.
    m_fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

FolderClaimLock::~FolderClaimLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

int renameNoReplace(const QByteArray& from, const QByteArray& to, std::optional<dev_t> device)
{
    return renameUnlessTaken(from, to, false, device);
}

int renameNoReplaceLocked(const QByteArray& from, const QByteArray& to)
{
    return renameUnlessTaken(from, to, true);
}
