#include "DataPump.h"

#include "ContentHash.h"
#include "PerDevice.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// Pieces of the copy: large enough that system calls do not count, small enough that a cancel is
// noticed promptly even on slow media. A file starts with the smallest piece, as the medium's speed is
// not known yet: a large first piece on a slow card would hold a cancel for seconds. The piece grows
// while pieces go quickly and shrinks when one takes longer than PieceTime.
constexpr qint64 MaxPiece = 4 * 1024 * 1024;
constexpr qint64 MinPiece = 256 * 1024;
constexpr qint64 PieceTimeNs = 100 * 1000 * 1000;
// Large enough that the read/write fallback is not dominated by system calls.
constexpr size_t BufferSize = 256 * 1024;

qint64 nowNs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Errors after which copy_file_range cannot work for this pair of files but read/write can.
bool wantsFallback(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == ETXTBSY || error == EPERM || error == EIO;
}

// File systems that cannot share blocks at all (ext4, tmpfs, FAT): once one says so, its files are not
// asked again. A clone needs source and target on one file system, so the source's device decides.
DeviceSet& noCloneDevices()
{
    static DeviceSet devices;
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

// The byte copy of one file, piece by piece, with the progress told after each piece. With a hasher
// the bytes go through this process and are hashed on the way; without `out` they are only read.
class DataCopy
{
public:
    DataCopy(int in, int out, const CopyProgress& progress, ContentHasher* hasher = nullptr,
             qint64 counted = 0)
        : m_in(in), m_out(out), m_progress(progress), m_hasher(hasher), m_counted(counted),
          m_plainIo(hasher != nullptr)
    {
    }

    bool cancelled() const { return m_cancelled; }
    qint64 done() const { return m_done; }

    // Copies everything; returns 0 or the error (ECANCELED when the progress said stop).
    int run(const struct stat& st)
    {
        if (st.st_size > 0 && !m_hasher && cloneFile(m_out, m_in, st.st_dev)) {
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
        if (m_progress && !m_progress(m_counted + m_done)) {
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
            else if (took < PieceTimeNs / 4 && n == want && m_piece < MaxPiece)
                m_piece = std::min(MaxPiece, m_piece * 2);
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
        if (m_hasher)
            hash(offset, buffer.get(), n);
        ssize_t written = m_out < 0 ? n : 0;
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

    // Zeros from the output's end to `size`: 0, or the error.
    int writeZerosUpTo(qint64 size)
    {
        struct stat st;
        if (::fstat(m_out, &st) != 0)
            return errno;
        static const QByteArray zeros(BufferSize, '\0');
        for (qint64 at = st.st_size; at < size;) {
            const ssize_t n =
                ::pwrite(m_out, zeros.constData(), size_t(std::min<qint64>(zeros.size(), size - at)), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : EIO;
            at += n;
        }
        return 0;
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
        if (m_out >= 0 && ::ftruncate(m_out, size) != 0) {
            // A medium without holes may refuse to lengthen a file this way (fusefat: EPERM): the
            // hole at the end is written as the zeros it reads as.
            const int error = errno;
            if (const int zeroError = writeZerosUpTo(size))
                return zeroError == EPERM || zeroError == EOPNOTSUPP ? error : zeroError;
        }
        if (m_hasher)
            hashZerosUpTo(size);
        return 0;
    }

    // The hash follows the file's content from its start: what lies between the last bytes hashed and
    // these is a hole, which reads as zeros.
    void hash(qint64 offset, const char* data, qint64 size)
    {
        hashZerosUpTo(offset);
        m_hasher->add(data, static_cast<size_t>(size));
        m_hashedTo = offset + size;
    }

    void hashZerosUpTo(qint64 offset)
    {
        static const char zeros[BufferSize] = {};
        while (m_hashedTo < offset) {
            const qint64 size = std::min<qint64>(offset - m_hashedTo, BufferSize);
            m_hasher->add(zeros, static_cast<size_t>(size));
            m_hashedTo += size;
        }
    }

    int m_in;
    int m_out;
    const CopyProgress& m_progress;
    ContentHasher* m_hasher;
    qint64 m_counted; // told before this file's bytes
    qint64 m_done = 0;
    qint64 m_hashedTo = 0;
    qint64 m_piece = MinPiece;
    bool m_plainIo;
    bool m_cancelled = false;
};

PumpResult runCopy(DataCopy& data, const struct stat& st)
{
    PumpResult result;
    result.error = data.run(st);
    result.cancelled = data.cancelled();
    result.done = data.done();
    return result;
}
} // namespace

PumpResult pumpData(int in, int out, const struct stat& st, const CopyProgress& progress,
                    ContentHasher* hasher)
{
    DataCopy data(in, out, progress, hasher);
    return runCopy(data, st);
}

PumpResult hashData(int fd, const struct stat& st, ContentHasher& hasher, const CopyProgress& progress,
                    qint64 counted)
{
    DataCopy data(fd, -1, progress, &hasher, counted);
    return runCopy(data, st);
}
