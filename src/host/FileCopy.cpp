#include "FileCopy.h"

#include "NativeName.h"
#include "NoReplace.h"
#include "Trash.h"

#include <QRandomGenerator>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// Pieces of the copy: large enough that system calls do not count, small enough that a cancel is
// noticed promptly even on slow media (the piece shrinks when one takes longer than PieceTime).
constexpr qint64 MaxPiece = 4 * 1024 * 1024;
constexpr qint64 MinPiece = 256 * 1024;
constexpr qint64 PieceTimeNs = 100 * 1000 * 1000;
// Large enough that the read/write fallback is not dominated by system calls.
constexpr size_t BufferSize = 256 * 1024;
// How often an existing file may be found at the name again (another writer) before giving up.
constexpr int ClaimAttempts = 8;
constexpr char TemporaryPrefix[] = ".mavelor-";

FileResult notRegular(mode_t mode)
{
    return S_ISDIR(mode) ? Result::systemFailure(EISDIR) : Result::failure(Fault::NotRegular);
}

FileStamp stampOf(const struct stat& st)
{
    return {{st.st_dev, st.st_ino}, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

qint64 nowNs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes and reports what the close reported: a full disk or a network file system may only
    // tell there.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (fd < 0 || ::close(fd) == 0 || errno == EINTR)
            return 0;
        return errno;
    }

private:
    int m_fd;
};

// Errors after which copy_file_range cannot work for this pair of files but read/write can.
bool wantsFallback(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == ETXTBSY || error == EPERM || error == EIO;
}

// File systems that cannot share blocks at all (ext4, tmpfs, FAT): once one says so, its files are not
// asked again. A clone needs source and target on one file system, so the source's device decides.
class NoCloneDevices
{
public:
    bool contains(dev_t device) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_devices.cbegin(), m_devices.cend(), device) != m_devices.cend();
    }
    void insert(dev_t device)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (std::find(m_devices.cbegin(), m_devices.cend(), device) == m_devices.cend())
            m_devices.push_back(device);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<dev_t> m_devices;
};

NoCloneDevices& noCloneDevices()
{
    static NoCloneDevices devices;
    return devices;
}

bool cloneFile(int out, int in, dev_t sourceDevice)
{
    if (noCloneDevices().contains(sourceDevice))
        return false;
    if (::ioctl(out, FICLONE, in) == 0)
        return true;
    // EXDEV only says that this target is elsewhere; another target may share the source's blocks.
    if (errno == EOPNOTSUPP || errno == ENOTTY || errno == ENOSYS)
        noCloneDevices().insert(sourceDevice);
    return false;
}

// The byte copy of one file, piece by piece, with the progress told after each piece.
class DataCopy
{
public:
    DataCopy(int in, int out, const CopyProgress& progress) : m_in(in), m_out(out), m_progress(progress) {}

    bool cancelled() const { return m_cancelled; }

    // Copies everything; returns 0 or the error (ECANCELED when the progress said stop).
    int run(const struct stat& st)
    {
        if (st.st_size > 0 && cloneFile(m_out, m_in, st.st_dev)) {
            // Shared blocks: the whole file in one step.
            m_done = st.st_size;
            return tell() ? 0 : ECANCELED;
        }
        // A size of 0 may be a file that only knows its length once read (/proc and the like).
        if (st.st_size == 0)
            return copyStream();
        // Fewer blocks than the size needs: there are holes to keep.
        if (qint64(st.st_blocks) * 512 < st.st_size)
            return copySparse(st.st_size);
        return copyRange(0, st.st_size);
    }

private:
    bool tell()
    {
        if (m_progress && !m_progress(m_done)) {
            m_cancelled = true;
            return false;
        }
        return true;
    }

    // Copies [from, to) at the same offsets.
    int copyRange(qint64 from, qint64 to)
    {
        qint64 offset = from;
        while (offset < to) {
            const qint64 want = std::min(to - offset, m_piece);
            const qint64 started = nowNs();
            ssize_t n = -1;
            if (!m_plainIo) {
                loff_t inOff = offset;
                loff_t outOff = offset;
                n = ::copy_file_range(m_in, &inOff, m_out, &outOff, static_cast<size_t>(want), 0);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    if (!wantsFallback(errno))
                        return errno;
                    m_plainIo = true;
                    continue;
                }
                // Nothing copied before the end: the file got shorter, or this kind of file cannot be
                // copied in the kernel; reading tells which.
                if (n == 0) {
                    m_plainIo = true;
                    continue;
                }
            } else {
                n = copyByBuffer(offset, want);
                if (n < 0)
                    return static_cast<int>(-n);
                if (n == 0)
                    return 0; // the file ended early; the move's final check notices it
            }
            offset += n;
            m_done += n;
            // Slow media: smaller pieces, so that the progress comes at least every ~100 ms.
            const qint64 took = nowNs() - started;
            if (took > PieceTimeNs && m_piece > MinPiece)
                m_piece = std::max(MinPiece, m_piece / 2);
            if (!tell())
                return ECANCELED;
        }
        return 0;
    }

    // One piece through a buffer; returns the bytes copied or -errno.
    ssize_t copyByBuffer(qint64 offset, qint64 want)
    {
        // One buffer per thread: allocating 256 KiB for each of thousands of small files costs.
        thread_local std::unique_ptr<char[]> buffer(new char[BufferSize]);
        ssize_t n;
        do {
            n = ::pread(m_in, buffer.get(), static_cast<size_t>(std::min<qint64>(want, BufferSize)), offset);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return n < 0 ? -errno : 0;
        ssize_t written = 0;
        while (written < n) {
            const ssize_t w =
                ::pwrite(m_out, buffer.get() + written, static_cast<size_t>(n - written), offset + written);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return -errno;
            }
            written += w;
        }
        return n;
    }

    int copyStream()
    {
        qint64 offset = 0;
        m_plainIo = true;
        for (;;) {
            const ssize_t n = copyByBuffer(offset, BufferSize);
            if (n < 0)
                return static_cast<int>(-n);
            if (n == 0)
                return 0;
            offset += n;
            m_done += n;
            if (!tell())
                return ECANCELED;
        }
    }

    // Only the parts that hold data, as cp does by default; the holes stay holes.
    int copySparse(qint64 size)
    {
        qint64 offset = 0;
        while (offset < size) {
            const off_t data = ::lseek(m_in, offset, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO)
                    break; // only a hole up to the end
                // No hole information here: copy it all.
                return offset == 0 ? copyRange(0, size) : errno;
            }
            off_t hole = ::lseek(m_in, data, SEEK_HOLE);
            if (hole < 0)
                return errno;
            hole = std::min<off_t>(hole, size);
            if (data >= size)
                break;
            m_done += data - offset; // the hole counts as done
            if (const int error = copyRange(data, hole))
                return error;
            offset = hole;
        }
        m_done = size;
        if (::ftruncate(m_out, size) != 0)
            return errno;
        return 0;
    }

    int m_in;
    int m_out;
    const CopyProgress& m_progress;
    qint64 m_done = 0;
    qint64 m_piece = MaxPiece;
    bool m_plainIo = false;
    bool m_cancelled = false;
};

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

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

int syncFolder(const QByteArray& folder)
{
    Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    const int error = ::fsync(fd.get()) == 0 || errno == EINVAL || errno == ENOSYS ? 0 : errno;
    const int closeError = fd.close();
    return error ? error : closeError;
}

QByteArray temporaryName(const QByteArray& folder)
{
    return folder + (folder.endsWith('/') ? "" : "/") + TemporaryPrefix +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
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

// Gives a named temporary file the target's name without replacing: 0 or the error (EEXIST when
// the name is taken).
int claimNamed(const QByteArray& temp, const QByteArray& target)
{
    return renameNoReplace(temp, target);
}

// renameNoReplace for a caller that holds the FolderClaimLock of `to`'s folder already (a second
// lock on it would wait for the first).
int claimLocked(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
        return errno;
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// The exchange below went through, but the name held another file and the exchange back failed:
// `from` now holds that other file, which must stay.
constexpr int ExchangedOther = ENOTRECOVERABLE;

// Gives `from` the name `to`, replacing the file there only while it is the one expected (another
// batch may have put its own new file there since that one was judged replaceable): 0; EEXIST when
// the name holds another file, both left as they were; or the error.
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
        return errno == ENOENT ? claimLocked(from, to) : errno;
    if (stampOf(st) != expected)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// What a name leads to now (not followed), if anything.
std::optional<FileStamp> stampAt(const QByteArray& name)
{
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

// The file at the target's name that a Replace may replace: the one there as the call begins, and
// only if it is the file the caller judged replaceable (another batch may have put its own new file
// there since).
std::optional<FileStamp> replaceableAt(const QByteArray& target, ExistingTarget existing,
                                       const std::optional<FileIdentity>& judged)
{
    if (existing != ExistingTarget::Replace)
        return std::nullopt;
    const std::optional<FileStamp> now = stampAt(target);
    if (now && judged && !(now->id == *judged))
        return std::nullopt;
    return now;
}

// The stamp of a file renamed to `name` (st: before), as the medium shows it now: a FUSE file
// system may set the time at rename. Where the name no longer shows that file, the old stamp, which
// undo then finds changed.
FileStamp stampAfterRename(const QByteArray& name, const struct stat& st)
{
    const std::optional<FileStamp> now = stampAt(name);
    return now && now->id == stampOf(st).id && now->size == st.st_size ? *now : stampOf(st);
}

// Two spellings of one folder entry: the same name in one folder, however the folder is written.
bool sameEntry(const QByteArray& a, const QByteArray& b)
{
    if (a == b)
        return true;
    if (a.mid(a.lastIndexOf('/') + 1) != b.mid(b.lastIndexOf('/') + 1))
        return false;
    struct stat x;
    struct stat y;
    return ::stat(folderOf(a).constData(), &x) == 0 && ::stat(folderOf(b).constData(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// How a copy or move treats what it writes.
struct Keep
{
    bool move = false;    // owner, extended attributes and access time as well
    bool durable = false; // on the disk before the name is claimed
};

// The new file in the target's folder until it takes the target's name.
class NewFile
{
public:
    NewFile(QByteArray target) : m_target(std::move(target)), m_folder(folderOf(m_target)) {}
    ~NewFile() { discard(); }

    // Preferably an unnamed file: nothing is left behind even if the program dies half way. Where
    // the file system has none (FAT, network file systems), a hidden name made at random, created
    // exclusively so that nothing placed there beforehand is written through.
    int create(mode_t mode, bool unnamedAllowed)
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
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_temp = temporaryName(m_folder);
            m_fd.reset(::open(m_temp.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (m_fd.get() >= 0)
                return 0;
            m_temp.clear();
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int fd() const { return m_fd.get(); }
    bool named() const { return !m_temp.isEmpty(); }

    // Mode, owner, attributes and times after the data. The medium may lack any of them (FAT has
    // no owner and no modes, many FUSE file systems answer ENOSYS, xattrs may be unsupported): the
    // data is what was asked for, so none of these failures fails the copy.
    void setMetadata(int in, const struct stat& st, const Keep& keep)
    {
        const int fd = m_fd.get();
        if (keep.move && ::fchown(fd, st.st_uid, st.st_gid) != 0)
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

    // After the data and metadata: durable if asked, then the stamp of what was written.
    int finish(bool durable)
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

    const FileStamp& written() const { return m_written; }

    // After the claim: the target's name must lead to the file written (same identity and size).
    // The stamp is then taken through the name, as the medium shows the file now (a FUSE file system
    // may set the time at rename). 0, EEXIST when another file has the name, or the error.
    int checkClaimed()
    {
        struct stat st;
        if (::lstat(m_target.constData(), &st) != 0)
            return errno;
        if (st.st_dev != m_written.id.device || st.st_ino != m_written.id.inode ||
            st.st_size != m_written.size)
            return EEXIST;
        m_written = stampOf(st);
        return 0;
    }

    // The file stays held by `hold` (see finish()) until the caller is done with it.
    void handOver(Descriptor& hold)
    {
        hold.reset(m_hold.get() >= 0 ? ::dup(m_hold.get()) : m_fd.get() >= 0 ? ::dup(m_fd.get()) : -1);
    }

    // Gives the file the target's name without replacing: 0, EEXIST, ENOLINK, or another error.
    int claim()
    {
        if (named()) {
            const int error = claimNamed(m_temp, m_target);
            if (error == 0)
                m_temp.clear();
            return error;
        }
        // The descriptor stays open: it holds the file for the check after the claim.
        return unlinkable(linkUnnamed(m_fd.get(), m_target));
    }

    // Takes the target's name while it holds `expected` (a file whose content is copied already),
    // replacing it: 0, EEXIST when the name holds another file now, or the error.
    int replace(const FileStamp& expected)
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

    // The temporary goes, whatever it was; a file that has its name already stays.
    void discard()
    {
        m_fd.reset();
        m_hold.reset();
        if (!m_temp.isEmpty())
            ::unlink(m_temp.constData());
        m_temp.clear();
    }

private:
    // ENOLINK: an unnamed file that cannot be given a name in this process (no /proc, and no
    // capability to link it directly).
    static int unlinkable(int error)
    {
        return error == ENOENT && ::access("/proc/self/fd", F_OK) != 0 ? ENOLINK : error;
    }

    QByteArray m_target;
    QByteArray m_folder;
    QByteArray m_temp;
    Descriptor m_fd;
    Descriptor m_hold;
    bool m_modeSet = false;
    FileStamp m_written;
};

FileResult failed(int error)
{
    return Result::systemFailure(error);
}

// The existing file at the name goes to the Trash (or is replaced, or refused) so that the name
// can be claimed again. Returns an empty result to go on, or the failure.
std::optional<FileResult> makeWay(const QString& target, ExistingTarget existing, TrashEntry& trashed)
{
    if (existing == ExistingTarget::Refuse)
        return FileResult(Result::failure(Fault::NameTaken, EEXIST));
    // A folder of that name is never taken away for a file.
    struct stat st;
    if (::lstat(NativeName::encode(target).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return FileResult(Result::failure(Fault::FolderAtName, EISDIR));
    const FileResult result = moveToTrash(target);
    if (!result.ok())
        return FileResult(result.because(Fault::NotReplaced));
    trashed = result.trashed;
    return std::nullopt;
}

bool sameFile(const QByteArray& name, const struct stat& source)
{
    struct stat st;
    return ::lstat(name.constData(), &st) == 0 && st.st_dev == source.st_dev && st.st_ino == source.st_ino;
}

// On a medium that ignores letter case (FAT), PHOTO0013.JPG and photo0013.jpg in one folder are one
// entry, and FUSE file systems may even give the two spellings different inode numbers. The target's
// name leads to the source itself when both are in one folder, differ only in letter case, and no
// entry of the folder is spelled exactly as the target: then the only entry it can lead to is the
// source's. Looked at only when the target's name turned out to be taken.
bool sameEntryByCase(const QByteArray& source, const QByteArray& target)
{
    const QByteArray sourceBase = source.mid(source.lastIndexOf('/') + 1);
    const QByteArray targetBase = target.mid(target.lastIndexOf('/') + 1);
    if (sourceBase == targetBase ||
        NativeName::decode(sourceBase).compare(NativeName::decode(targetBase), Qt::CaseInsensitive) != 0)
        return false;
    struct stat a;
    struct stat b;
    const QByteArray folder = folderOf(target);
    if (::stat(folderOf(source).constData(), &a) != 0 || ::stat(folder.constData(), &b) != 0 ||
        a.st_dev != b.st_dev || a.st_ino != b.st_ino)
        return false;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool spelled = false;
    while (const dirent* entry = ::readdir(dir))
        spelled = spelled || targetBase == entry->d_name;
    ::closedir(dir);
    return !spelled;
}

// Copies the open source `in` (stat st) to target: the whole copy from the new file to its name.
// hold: where given, keeps the new file held after the return, for the caller's own check of the name.
// replaceable: with ExistingTarget::Replace, the file at the name that may be replaced (see
// replaceableAt); any other goes to the Trash.
FileResult copyOpen(int in, const struct stat& st, const QByteArray& sourceName, const QString& target,
                    ExistingTarget existing, std::optional<FileStamp> replaceable,
                    const CopyProgress& progress, const Keep& keep, Descriptor* hold = nullptr,
                    bool unnamedAllowed = true)
{
    const QByteArray targetName = NativeName::encode(target);
    NewFile file(targetName);
    // Created with the source's permission bits; only where the umask takes some away, or special
    // bits are set, do they need setting again.
    if (const int error = file.create(st.st_mode & 0777, unnamedAllowed))
        return failed(error);

    DataCopy data(in, file.fd(), progress);
    if (const int error = data.run(st))
        return data.cancelled() ? FileResult(Result::failure(Fault::Cancelled, ECANCELED)) : failed(error);
    file.setMetadata(in, st, keep);
    if (const int error = file.finish(keep.durable))
        return failed(error);

    TrashEntry trashed;
    const auto failure = [&](Result why) {
        FileResult result(std::move(why));
        result.trashed = trashed;
        return result;
    };
    int error = file.claim();
    for (int attempt = 0; error == EEXIST && attempt < ClaimAttempts; ++attempt) {
        // The name's file and the source are one (a hard link, or letter case where it is ignored):
        // its content is there already.
        if (sameFile(targetName, st) || sameEntryByCase(sourceName, targetName)) {
            FileResult result;
            result.written = stampOf(st);
            return result;
        }
        if (replaceable) {
            error = file.replace(*replaceable);
            if (error != EEXIST)
                break;
            // Another file took the name meanwhile: it goes to the Trash as any other would.
            replaceable.reset();
        }
        if (auto refused = makeWay(target, existing, trashed))
            return *refused;
        error = file.claim();
    }
    if (error == ENOLINK) {
        // No /proc and no capability to link an unnamed file: again as a named one.
        file.discard();
        return copyOpen(in, st, sourceName, target, existing, replaceable, progress, keep, hold, false);
    }
    if (error)
        return failure(Result::systemFailure(error));
    // Claimed: the name must hold what was written. Where another file has it already, this one is
    // no longer under its name and must not count as arrived.
    if ((error = file.checkClaimed()) != 0)
        return failure(error == EEXIST ? Result::failure(Fault::NameTaken, EEXIST)
                                       : Result::systemFailure(error));
    if (keep.durable) {
        if (const int syncError = syncFolder(folderOf(targetName)))
            return failure(Result::systemFailure(syncError));
    }
    FileResult result;
    result.trashed = trashed;
    result.written = file.written();
    if (hold)
        file.handOver(*hold);
    return result;
}

// Opens a source to copy: regular files only (a link is followed). Non-blocking only for the open
// itself: a named pipe put in the file's place must not hang the batch.
std::optional<FileResult> openSource(const QByteArray& name, Descriptor& in, struct stat& st)
{
    in.reset(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.get() < 0)
        return failed(errno);
    if (::fstat(in.get(), &st) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode))
        return notRegular(st.st_mode);
    return std::nullopt;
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

std::optional<FileStamp> fileStamp(const QString& path)
{
    struct stat st;
    if (::lstat(NativeName::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat st;
    if (::stat(NativeName::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

FileResult copyFile(const QString& source, const QString& target, ExistingTarget existing,
                    const CopyProgress& progress, const std::optional<FileIdentity>& replaceable)
{
    const std::optional<FileStamp> expected =
        replaceableAt(NativeName::encode(target), existing, replaceable);
    Descriptor in;
    struct stat st;
    const QByteArray sourceName = NativeName::encode(source);
    if (auto refused = openSource(sourceName, in, st))
        return *refused;
    return copyOpen(in.get(), st, sourceName, target, existing, expected, progress, Keep{});
}

namespace {
// The move that has to copy: the source goes only when the copy is on the disk and the source's
// name still leads to the very file that was copied, unchanged.
FileResult copyThenRemove(const QByteArray& sourceName, const struct stat& link, const QString& target,
                          ExistingTarget existing, const std::optional<FileStamp>& replaceable,
                          const CopyProgress& progress)
{
    Descriptor in;
    struct stat st;
    if (auto refused = openSource(sourceName, in, st))
        return *refused;
    const bool isLink = S_ISLNK(link.st_mode);
    // Holds the copy until the source is gone: what its name leads to is compared with it last.
    Descriptor copy;
    FileResult result = copyOpen(in.get(), st, sourceName, target, existing, replaceable, progress,
                                 Keep{!isLink, true}, &copy);
    if (!result.ok())
        return result;
    const QByteArray targetName = NativeName::encode(target);
    if (result.written.id == FileIdentity{st.st_dev, st.st_ino} || sameEntryByCase(sourceName, targetName)) {
        // The target's name leads to the source itself: nothing was copied. A selected link goes, as
        // in any move of a link; a file's name goes only where it is a second hard link (under
        // another letter case, or under the very same name, it is the one entry).
        struct stat named;
        if (!sameEntry(sourceName, targetName) &&
            (isLink
                 ? ::lstat(sourceName.constData(), &named) == 0 && stampOf(named) == stampOf(link)
                 : !sameEntryByCase(sourceName, targetName) && ::lstat(targetName.constData(), &named) == 0 &&
                       named.st_dev == st.st_dev && named.st_ino == st.st_ino && named.st_nlink > 1))
            ::unlink(sourceName.constData());
        return result;
    }

    const auto keepBoth = [&](const Result& why) {
        FileResult kept(why);
        kept.trashed = result.trashed;
        kept.written = result.written;
        return kept;
    };
    const Result changed = Result::failure(Fault::SourceChanged, EBUSY);
    struct stat now;
    struct stat named;
    if (::fstat(in.get(), &now) != 0 || stampOf(now) != stampOf(st) ||
        ::lstat(sourceName.constData(), &named) != 0 || stampOf(named) != stampOf(link))
        return keepBoth(changed);
    if (isLink) {
        // The link must still lead to the file that was copied.
        struct stat through;
        if (::stat(sourceName.constData(), &through) != 0 || through.st_dev != st.st_dev ||
            through.st_ino != st.st_ino)
            return keepBoth(changed);
    }
    // The copy must still be under its name: another batch on a medium where names are claimed by
    // looking first must not have taken it away meanwhile.
    if (stampAt(targetName) != std::optional<FileStamp>(result.written)) {
        FileResult lost(Result::failure(Fault::NameTaken, EEXIST));
        lost.trashed = result.trashed;
        return lost;
    }
    // Between these checks and the removal another program could still swap a file; no system call
    // removes a name only if it leads to a given file.
    if (::unlink(sourceName.constData()) != 0)
        return keepBoth(Result::failure(Fault::SourceNotRemoved, errno));
    return result;
}
} // namespace

FileResult moveFile(const QString& source, const QString& target, ExistingTarget existing,
                    const CopyProgress& progress, const std::optional<FileIdentity>& judged)
{
    const QByteArray sourceName = NativeName::encode(source);
    const QByteArray targetName = NativeName::encode(target);
    std::optional<FileStamp> replaceable = replaceableAt(targetName, existing, judged);
    struct stat st;
    if (::lstat(sourceName.constData(), &st) != 0)
        return failed(errno);
    // One entry under both names: nothing to move, and no name may go.
    if (sameEntry(sourceName, targetName)) {
        FileResult result;
        result.written = stampOf(st);
        return result;
    }
    // As a copy and a delete would: the target gets the content, the link goes, and the file
    // it points to stays where it is.
    if (S_ISLNK(st.st_mode))
        return copyThenRemove(sourceName, st, target, existing, replaceable, progress);
    // Only files: a folder or a pipe in a file's place is refused, as the copy refuses it.
    if (!S_ISREG(st.st_mode))
        return notRegular(st.st_mode);

    TrashEntry trashed;
    const auto moved = [&] {
        FileResult result;
        result.trashed = trashed;
        result.written = stampAfterRename(targetName, st);
        return result;
    };
    const auto withTrashed = [&](FileResult result) {
        if (result.trashed.isEmpty())
            result.trashed = trashed;
        return result;
    };
    int error = 0;
    for (int attempt = 0; attempt <= ClaimAttempts; ++attempt) {
        // One call when nothing is in the way.
        if (::renameat2(AT_FDCWD, sourceName.constData(), AT_FDCWD, targetName.constData(),
                        RENAME_NOREPLACE) == 0)
            return moved();
        error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // No such rename here (FUSE, some network file systems).
            error = renameNoReplace(sourceName, targetName);
            if (error == 0)
                return moved();
        }
        if (error != EEXIST)
            break;
        const bool caseOnly = sameEntryByCase(sourceName, targetName);
        if (caseOnly || sameFile(targetName, st)) {
            // One file under both names. Only the letter case changes: through a free temporary
            // name, since a rename onto a name of the file itself cuts it short on some FUSE file
            // systems (fusefat); both steps under the folder's lock, so that no other claim takes the
            // name while it is free. Two hard links: a rename leaves both, and the source's name goes.
            if (caseOnly) {
                const FolderClaimLock lock(folderOf(targetName));
                const QByteArray temp = temporaryName(folderOf(targetName));
                if ((error = claimLocked(sourceName, temp)) != 0)
                    return withTrashed(failed(error));
                if ((error = claimLocked(temp, targetName)) != 0) {
                    claimLocked(temp, sourceName);
                    return withTrashed(failed(error));
                }
                return moved();
            }
            struct stat left;
            if (::lstat(sourceName.constData(), &left) == 0 && left.st_dev == st.st_dev &&
                left.st_ino == st.st_ino && left.st_nlink > 1 && sameFile(targetName, st) &&
                ::unlink(sourceName.constData()) != 0)
                return withTrashed(failed(errno));
            FileResult result = withTrashed(FileResult());
            result.written = stampAt(targetName).value_or(stampOf(st));
            return result;
        }
        if (replaceable) {
            error = replaceExpected(sourceName, targetName, *replaceable);
            if (error == 0)
                return moved();
            if (error != EEXIST)
                break;
            // Another file took the name meanwhile: it goes to the Trash as any other would.
            replaceable.reset();
        }
        if (auto refused = makeWay(target, existing, trashed))
            return withTrashed(*refused);
    }
    // Another file system, or a rename the folder's permissions refuse: copy, then remove the
    // source where that is allowed (a source that cannot be removed stays and is reported).
    if (error == EXDEV || error == EACCES || error == EPERM)
        return withTrashed(copyThenRemove(sourceName, st, target, existing, replaceable, progress));
    return withTrashed(failed(error));
}
