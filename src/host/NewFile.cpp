#include "NewFile.h"

#include "DataPump.h"
#include "NoReplace.h"
#include "SameFile.h"
#include "TemporaryName.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using FileIo::Descriptor;
using FileIo::folderOf;
using FileIo::stampOf;

namespace {
// Extended attributes a copy carries over: the access ACL always (it goes with the permission
// bits), and for a move also the user's own attributes and file capabilities, as mv keeps them.
bool wantedAttribute(const char* name, bool move)
{
    if (std::strcmp(name, "system.posix_acl_access") == 0)
        return true;
    if (!move)
        return false;
    return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "security.capability") == 0;
}

void copyAttributes(int in, int out, bool move)
{
    char names[4096];
    ssize_t length = ::flistxattr(in, names, sizeof names);
    std::unique_ptr<char[]> large;
    if (length < 0 && errno == ERANGE) {
        const ssize_t needed = ::flistxattr(in, nullptr, 0);
        if (needed <= 0)
            return;
        large.reset(new char[needed]);
        length = ::flistxattr(in, large.get(), static_cast<size_t>(needed));
    }
    if (length <= 0)
        return;
    const char* list = large ? large.get() : names;
    QByteArray value;
    for (const char* name = list; name < list + length; name += std::strlen(name) + 1) {
        if (!wantedAttribute(name, move))
            continue;
        const ssize_t size = ::fgetxattr(in, name, nullptr, 0);
        if (size < 0)
            continue;
        value.resize(size);
        const ssize_t got = ::fgetxattr(in, name, value.data(), static_cast<size_t>(size));
        // Where the medium cannot hold it, the file goes without it.
        if (got >= 0)
            ::fsetxattr(out, name, value.constData(), static_cast<size_t>(got), 0);
    }
}

// The process's umask as Linux tells it, without setting it: -1 where it does not (no /proc, or a
// kernel before 4.7).
int umaskFromProc()
{
    Descriptor fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return -1;
    char text[4096];
    ssize_t length;
    do {
        length = ::read(fd.get(), text, sizeof text - 1);
    } while (length < 0 && errno == EINTR);
    if (length <= 0)
        return -1;
    text[length] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (!line)
        return -1;
    char* end = nullptr;
    const long mask = std::strtol(line + 7, &end, 8);
    return end != line + 7 && mask >= 0 && mask <= 0777 ? static_cast<int>(mask) : -1;
}

// Learnt by rememberProcessUmask() where /proc cannot tell it.
std::atomic<int> rememberedUmask{-1};

// The umask only spares a copy its fchmod; unknown, it is taken as one that clears every bit, so
// that each copy sets its mode itself. It is never set here: while it were, another thread's new
// file would get the wrong mode.
mode_t processUmask()
{
    static const mode_t mask = [] {
        int known = umaskFromProc();
        if (known < 0)
            known = rememberedUmask.load();
        return known < 0 ? mode_t(0777) : mode_t(known);
    }();
    return mask;
}

// AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH before Linux 6.10; once it was refused, this process
// goes through /proc.
std::atomic<bool> emptyPathRefused{false};

// Gives an unnamed file a name, never replacing: 0 or the error (EEXIST when the name is taken).
int linkUnnamed(int fd, const QByteArray& name)
{
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM)
            return errno;
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
        emptyPathRefused.store(true, std::memory_order_relaxed);
        return 0;
    }
    const int error = errno;
    if (error == EEXIST)
        emptyPathRefused.store(true, std::memory_order_relaxed);
    return error;
}

// ENOLINK: an unnamed file that cannot be given a name in this process (no /proc, and no
// capability to link it directly).
int unlinkable(int error)
{
    return error == ENOENT && ::access("/proc/self/fd", F_OK) != 0 ? ENOLINK : error;
}
} // namespace

void rememberProcessUmask()
{
    int mask = umaskFromProc();
    if (mask < 0) {
        // The only other way to read it is to set it: done before any thread exists.
        const mode_t m = ::umask(022);
        ::umask(m);
        mask = static_cast<int>(m);
    }
    rememberedUmask.store(mask);
}

NewFile::NewFile(QByteArray target) : m_target(std::move(target)), m_folder(folderOf(m_target)) {}

int NewFile::create(mode_t mode, bool unnamedAllowed)
{
    if (unnamedAllowed) {
        m_fd.reset(::open(m_folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (m_fd.get() >= 0) {
            m_modeSet = (mode & processUmask()) == 0;
            return 0;
        }
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ENOSPC || errno == EROFS ||
            errno == EDQUOT)
            return errno;
    }
    // With the source's bits (and ours to write it), so that most files need no mode set afterwards:
    // on a share each setting is a round trip to the server.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = temporaryName(m_folder);
        m_fd.reset(::open(m_temp.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW,
                          mode | S_IRUSR | S_IWUSR));
        if (m_fd.get() >= 0)
            break;
        m_temp.clear();
        if (errno != EEXIST)
            return errno;
    }
    if (m_fd.get() < 0)
        return EEXIST;
    // What the medium made of it (its umask, a share's server's, a FAT mount's fixed modes): the
    // kernel has it from the creation, nothing is asked of the medium.
    struct stat st;
    if (::fstat(m_fd.get(), &st) == 0) {
        m_modeSet = (st.st_mode & 07777) == mode;
        m_owner = std::make_pair(st.st_uid, st.st_gid);
    }
    return 0;
}

void NewFile::setMetadata(int in, const struct stat& st, const Keep& keep)
{
    const int fd = m_fd.get();
    if (keep.move && m_owner != std::make_pair(st.st_uid, st.st_gid) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0)
        ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    mode_t mode = st.st_mode & 07777;
    // As cp: no set-user-id or set-group-id file that belongs to someone else.
    struct stat now;
    if ((mode & (S_ISUID | S_ISGID)) && ::fstat(fd, &now) == 0) {
        if (now.st_uid != st.st_uid)
            mode &= ~S_ISUID;
        if (now.st_gid != st.st_gid)
            mode &= ~S_ISGID;
    }
    if (!m_modeSet || mode != (st.st_mode & 0777))
        ::fchmod(fd, mode);
    copyAttributes(in, fd, keep.move);
    const struct timespec times[2] = {keep.move ? st.st_atim : timespec{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(fd, times);
}

int NewFile::finish(bool durable)
{
    if (durable && ::fsync(m_fd.get()) != 0 && errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st;
    if (::fstat(m_fd.get(), &st) != 0)
        return errno;
    m_written = stampOf(st);
    if (named()) {
        // Held without being open for writing: a FUSE file system keeps the file's inode number
        // only while the kernel holds it, and the check after the claim compares it.
        m_hold.reset(::open(m_temp.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (const int error = m_fd.close())
            return error;
    }
    return 0;
}

QByteArray NewFile::openingName() const
{
    return named() ? m_temp : "/proc/self/fd/" + QByteArray::number(m_fd.get());
}

PumpResult NewFile::readBack(ContentHasher& hasher, const CopyProgress& progress, qint64 counted)
{
    // A named file was closed by finish(), so that a FUSE driver has written it all; it is opened
    // again and must be the file written (its inode is held meanwhile, so the number stays).
    Descriptor opened;
    if (named()) {
        opened.reset(::open(m_temp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (opened.get() < 0)
            return {errno, false};
    }
    const int fd = named() ? opened.get() : m_fd.get();
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {errno, false};
    if (FileIo::identityOf(st) != m_written.id)
        return {EEXIST, false};
    // From the medium, not from the page cache: after the fsync every page of the file is clean, and
    // POSIX_FADV_DONTNEED drops them, so that the reads below go to the disk, the card or the FUSE
    // driver. Not O_DIRECT: many FUSE drivers and some file systems refuse it, and it needs aligned
    // buffers and lengths and loses the read-ahead that keeps a slow medium busy. The advice has no
    // failure that matters: on tmpfs the pages are the medium.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    return hashData(fd, st, hasher, progress, counted);
}

int NewFile::claim()
{
    if (named()) {
        const int error = renameNoReplace(m_temp, m_target, m_written.id.device);
        if (error == 0)
            m_temp.clear();
        return error;
    }
    // The descriptor stays open: it holds the file for the check after the claim.
    const int error = unlinkable(linkUnnamed(m_fd.get(), m_target));
    m_linked = error == 0;
    return error;
}

int NewFile::replace(const FileStamp& expected)
{
    if (!named()) {
        // A link cannot replace: through a temporary name.
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_temp = temporaryName(m_folder);
            const int error = linkUnnamed(m_fd.get(), m_temp);
            if (error == 0)
                break;
            m_temp.clear();
            if (error != EEXIST)
                return unlinkable(error);
        }
        if (m_temp.isEmpty())
            return EEXIST;
    }
    const int error = replaceExpected(m_temp, m_target, expected);
    if (error == 0 || error == ExchangedOther)
        m_temp.clear(); // ours has the name, or another file has the temporary's: neither goes
    return error;
}

int NewFile::checkClaimed()
{
    // A link of the unnamed file is one call that never replaces and leaves its times as they
    // were, on the local file systems that have unnamed files: the name holds what was written.
    if (m_linked)
        return 0;
    struct stat st;
    if (::lstat(m_target.constData(), &st) != 0)
        return errno;
    if (!stillShows(m_written, stampOf(st), m_folder))
        return EEXIST;
    m_written = stampOf(st);
    return 0;
}

int NewFile::syncFolder()
{
    Descriptor fd(::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    const int error = ::fsync(fd.get()) == 0 || errno == EINVAL || errno == ENOSYS ? 0 : errno;
    const int closeError = fd.close();
    return error ? error : closeError;
}

void NewFile::handOver(Descriptor& hold)
{
    hold.reset(m_hold.get() >= 0 ? ::dup(m_hold.get()) : m_fd.get() >= 0 ? ::dup(m_fd.get()) : -1);
}

void NewFile::discard()
{
    m_fd.reset();
    m_hold.reset();
    if (!m_temp.isEmpty())
        ::unlink(m_temp.constData());
    m_temp.clear();
}

int replaceExpected(const QByteArray& from, const QByteArray& to, const FileStamp& expected)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        // Swapped at once: the old file has `from`'s name now and goes only if it is the expected one.
        struct stat st;
        if (::lstat(from.constData(), &st) == 0 && stampOf(st) == expected) {
            ::unlink(from.constData());
            return 0;
        }
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
            return EEXIST;
        return ExchangedOther;
    }
    if (errno == ENOENT)
        return renameNoReplace(from, to); // the name is free (or `from` is gone: that error again)
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // No exchange here (FAT through FUSE): look, then rename, with every other claim held off.
    const FolderClaimLock lock(folderOf(to));
    struct stat st;
    if (::lstat(to.constData(), &st) != 0)
        return errno == ENOENT ? renameNoReplaceLocked(from, to) : errno;
    if (stampOf(st) != expected)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}
