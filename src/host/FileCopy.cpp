#include "FileCopy.h"

#include "NativeName.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Large enough that the read/write fallback is not dominated by system calls.
constexpr size_t FallbackBufferSize = 256 * 1024;
// How much the kernel copies between two ticks.
constexpr off_t TickBytes = 64 * 1024 * 1024;

QString reason(int error)
{
    return qt_error_string(error);
}

QString notRegular(mode_t mode)
{
    return S_ISDIR(mode) ? reason(EISDIR) : QStringLiteral("通常のファイルではありません");
}

// Errors after which copy_file_range cannot work for this pair of files but read/write can.
bool wantsFallback(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == ETXTBSY || error == EPERM;
}

int closeChecked(int fd)
{
    if (::close(fd) == 0 || errno == EINTR)
        return 0;
    return errno;
}

// Writes all of buf; returns 0 or the error.
int writeAll(int fd, const char* buf, size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, buf, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        buf += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

int copyByReadWrite(int in, int out, const CopyProgress& progress)
{
    // One buffer per thread: allocating 256 KiB for each of thousands of small files costs.
    thread_local std::unique_ptr<char[]> buffer(new char[FallbackBufferSize]);
    off_t sinceTick = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), FallbackBufferSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (const int error = writeAll(out, buffer.get(), static_cast<size_t>(n)))
            return error;
        sinceTick += n;
        if (progress && sinceTick >= TickBytes) {
            sinceTick = 0;
            if (!progress(0))
                return ECANCELED;
        }
    }
}

// Copies everything from the current offset of in to out; returns 0 or the error.
int copyData(int in, int out, off_t size, const CopyProgress& progress)
{
    off_t done = 0;
    // A size of 0 may be a file that only knows its length once read (/proc and the like).
    while (size > 0 && done < size) {
        const off_t left = size - done;
        const ssize_t n =
            ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(std::min(left, TickBytes)), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (wantsFallback(errno))
                return copyByReadWrite(in, out, progress);
            return errno;
        }
        if (n == 0)
            return copyByReadWrite(in, out, progress);
        done += n;
        if (progress && done < size && !progress(done))
            return ECANCELED;
    }
    if (size == 0)
        return copyByReadWrite(in, out, progress);
    return 0;
}

mode_t processUmask()
{
    // Read once: umask can only be read by setting it.
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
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
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    const int closeError = closeChecked(fd);
    return error ? error : closeError;
}
} // namespace

FileResult FileResult::success()
{
    return {};
}

FileResult FileResult::failure(QString reason, int error)
{
    FileResult result;
    result.ok = false;
    result.error = error;
    result.reason = std::move(reason);
    return result;
}

FileResult FileResult::cancelledResult()
{
    FileResult result;
    result.ok = false;
    result.cancelled = true;
    result.error = ECANCELED;
    return result;
}

std::optional<FileStamp> fileStamp(const QString& path)
{
    struct stat st;
    if (::lstat(NativeName::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{
        {st.st_dev, st.st_ino}, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat st;
    if (::stat(NativeName::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

namespace {
FileResult copyDurable(const QString& source, const QString& target, bool durable,
                       const CopyProgress& progress)
{
    const QByteArray targetName = NativeName::encode(target);
    // Non-blocking only for the open itself: a named pipe put in the file's place must not hang
    // the batch; it is refused below as not a regular file.
    const int in =
        ::open(NativeName::encode(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0)
        return FileResult::failure(reason(errno), errno);
    struct stat st;
    if (::fstat(in, &st) != 0) {
        const int error = errno;
        ::close(in);
        return FileResult::failure(reason(error), error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        return FileResult::failure(notRegular(st.st_mode));
    }
    // O_NONBLOCK stays: it changes nothing for a regular file.

    // The new content lives beside the target until it is complete, so that it appears under the
    // target's name in one step. Preferably as an unnamed file: nothing is left behind even if
    // the program dies half way. Where the file system has no unnamed files (network file
    // systems, some others), as a hidden temporary name.
    const QByteArray folder = folderOf(targetName);
    const QByteArray tempBase = folder + (folder.endsWith('/') ? "" : "/") + ".mavelor-";
    QByteArray temp;
    // Created with the source's permission bits; only where the umask takes some away do they need
    // setting again.
    const mode_t mode = st.st_mode & 07777;
    bool modeSet = (mode & processUmask()) == 0;
    int out = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (out < 0) {
        temp = tempBase + "XXXXXX";
        out = ::mkostemp(temp.data(), O_CLOEXEC);
        modeSet = false;
        // Held until the copy is done: tells removeStaleCopies that this file is still being written.
        if (out >= 0)
            ::flock(out, LOCK_EX | LOCK_NB);
    }
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return FileResult::failure(reason(error), error);
    }

    int error = copyData(in, out, st.st_size, progress);
    ::close(in);
    if (!error && !modeSet && ::fchmod(out, mode) != 0)
        error = errno;
    if (!error) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        if (::futimens(out, times) != 0)
            error = errno;
    }
    if (!error && durable && ::fsync(out) != 0)
        error = errno;

    if (temp.isEmpty()) {
        // Unnamed file: give it the target's name; an existing target is replaced through a
        // temporary name, since a link cannot replace.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(out);
        if (!error &&
            ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, targetName.constData(), AT_SYMLINK_FOLLOW) != 0) {
            error = errno;
            // From here the file has a name: lock it against removeStaleCopies until it is renamed.
            if (error == EEXIST)
                ::flock(out, LOCK_EX | LOCK_NB);
            for (int attempt = 0; error == EEXIST && attempt < 100; ++attempt) {
                temp = tempBase + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
                error =
                    ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) == 0
                        ? 0
                        : errno;
            }
            if (error == 0 && ::rename(temp.constData(), targetName.constData()) != 0) {
                error = errno;
                ::unlink(temp.constData());
            }
        }
        // Local file systems, the only ones with unnamed files, report nothing new at close.
        ::close(out);
    } else {
        // A full disk or a network file system may only tell at close.
        const int closeError = closeChecked(out);
        if (!error)
            error = closeError;
        if (!error && ::rename(temp.constData(), targetName.constData()) != 0)
            error = errno;
        if (error)
            ::unlink(temp.constData());
    }
    if (error)
        return FileResult::failure(reason(error), error);
    if (durable) {
        if (const int syncError = syncFolder(folder))
            return FileResult::failure(reason(syncError));
    }
    return FileResult::success();
}
} // namespace

FileResult copyFile(const QString& source, const QString& target, ExistingTarget,
                    const CopyProgress& progress)
{
    return copyDurable(source, target, false, progress);
}

FileResult moveFile(const QString& source, const QString& target, ExistingTarget,
                    const CopyProgress& progress)
{
    const QByteArray sourceName = NativeName::encode(source);
    struct stat st;
    if (::lstat(sourceName.constData(), &st) != 0)
        return FileResult::failure(reason(errno), errno);
    // The source goes only after its copy has arrived.
    const auto copyThenRemove = [&](bool durable) {
        const FileResult copied = copyDurable(source, target, durable, progress);
        if (!copied.ok)
            return copied;
        if (::unlink(sourceName.constData()) != 0)
            return FileResult::failure(QStringLiteral("コピー済みですが移動元を削除できません: ") +
                                       reason(errno));
        return FileResult::success();
    };
    // As a copy and a delete would: the target gets the content, the link goes, and the file
    // it points to stays where it is.
    if (S_ISLNK(st.st_mode))
        return copyThenRemove(false);
    // Only files: a folder or a pipe in a file's place is refused, as the copy refuses it.
    if (!S_ISREG(st.st_mode))
        return FileResult::failure(notRegular(st.st_mode));
    if (::rename(sourceName.constData(), NativeName::encode(target).constData()) == 0)
        return FileResult::success();
    if (errno != EXDEV)
        return FileResult::failure(reason(errno), errno);
    // Another file system: the copy must be safely on the disk first.
    return copyThenRemove(true);
}
