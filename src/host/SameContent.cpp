#include "SameContent.h"

#include "NativeName.h"

#include <cstring>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Large pieces: few system calls, and the read-ahead keeps the disk busy between them.
constexpr qint64 PieceSize = 1 << 20;

qint64 mtimeNs(const struct stat& st)
{
    return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// Reads at most size bytes at offset; the count read, short only at the end of the file, -1 on error.
qint64 readAt(int fd, char* buffer, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

struct Closer
{
    int fd;
    ~Closer()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

std::optional<ContentHash> hashOpenFile(int fd, const std::atomic<bool>* stop,
                                        const std::function<void(qint64)>& bytes)
{
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::unique_ptr<char[]> buffer(new char[PieceSize]);
    ContentHasher hasher;
    qint64 offset = 0;
    for (;;) {
        if (stopped(stop))
            return std::nullopt;
        const qint64 n = readAt(fd, buffer.get(), PieceSize, offset);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hasher.add(buffer.get(), static_cast<std::size_t>(n));
        offset += n;
        if (bytes)
            bytes(n);
    }
    return hasher.result();
}

SameContentFinder::SameContentFinder(QString folder, FileHashFunction hash)
    : m_folder(std::move(folder)), m_hash(std::move(hash))
{
}

bool SameContentFinder::scan()
{
    m_bySize.clear();
    const QByteArray path = NativeName::encode(m_folder);
    DIR* dir = ::opendir(path.isEmpty() ? "." : path.constData());
    if (!dir)
        return false;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        m_bySize[st.st_size].push_back(
            {NativeName::decode(entry->d_name), st.st_dev, st.st_ino, mtimeNs(st)});
    }
    ::closedir(dir);
    return true;
}

qint64 SameContentFinder::bytesToRead(const QList<qint64>& sizes) const
{
    qint64 total = 0;
    QHash<qint64, bool> counted;
    for (const qint64 size : sizes) {
        const auto it = m_bySize.constFind(size);
        if (it == m_bySize.cend())
            continue;
        total += size;
        if (!counted.contains(size)) {
            counted.insert(size, true);
            total += size * it->size();
        }
    }
    return total;
}

std::optional<ContentHash> SameContentFinder::hashOf(int fd, const Key& key, const std::atomic<bool>* stop)
{
    if (const auto it = m_hashes.constFind(key); it != m_hashes.cend())
        return *it;
    const std::optional<ContentHash> hash =
        m_hash(fd, stop, [this](qint64 n) { m_bytesRead.fetch_add(n, std::memory_order_relaxed); });
    if (hash)
        m_hashes.insert(key, *hash);
    return hash;
}

std::optional<bool> SameContentFinder::sameBytes(int a, int b, qint64 size, const std::atomic<bool>* stop)
{
    ::posix_fadvise(a, 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(b, 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::unique_ptr<char[]> first(new char[PieceSize]);
    const std::unique_ptr<char[]> second(new char[PieceSize]);
    for (qint64 offset = 0;;) {
        if (stopped(stop))
            return std::nullopt;
        const qint64 n = readAt(a, first.get(), PieceSize, offset);
        const qint64 m = readAt(b, second.get(), PieceSize, offset);
        if (n < 0 || m < 0)
            return std::nullopt;
        m_bytesRead.fetch_add(n + m, std::memory_order_relaxed);
        // A file that grew or shrank since it was measured is not the same.
        if (n != m || std::memcmp(first.get(), second.get(), static_cast<size_t>(n)) != 0)
            return false;
        offset += n;
        if (n < PieceSize)
            return offset == size;
    }
}

SameContentFinder::Answer SameContentFinder::find(const QString& path, const std::atomic<bool>* stop,
                                                  QString* name)
{
    const Closer source{::open(NativeName::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat st;
    if (source.fd < 0 || ::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Answer::Unreadable;
    const auto candidates = m_bySize.constFind(st.st_size);
    if (candidates == m_bySize.cend())
        return Answer::None;

    std::optional<ContentHash> sourceHash;
    const QByteArray folder = NativeName::encode(m_folder.isEmpty() ? QStringLiteral(".") : m_folder) + '/';
    for (const Entry& entry : *candidates) {
        if (entry.device == st.st_dev && entry.inode == st.st_ino)
            continue;
        if (!sourceHash) {
            sourceHash = hashOf(source.fd, {st.st_dev, st.st_ino, st.st_size, mtimeNs(st)}, stop);
            if (!sourceHash)
                return stopped(stop) ? Answer::Stopped : Answer::Unreadable;
        }
        const Closer other{::open((folder + NativeName::encode(entry.name)).constData(),
                                  O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW)};
        struct stat ost;
        // Only the file that was listed: one put there since is looked at by the next scan.
        if (other.fd < 0 || ::fstat(other.fd, &ost) != 0 || !S_ISREG(ost.st_mode) ||
            ost.st_dev != entry.device || ost.st_ino != entry.inode || ost.st_size != st.st_size)
            continue;
        const std::optional<ContentHash> otherHash =
            hashOf(other.fd, {ost.st_dev, ost.st_ino, ost.st_size, mtimeNs(ost)}, stop);
        if (!otherHash) {
            if (stopped(stop))
                return Answer::Stopped;
            continue;
        }
        if (*otherHash != *sourceHash)
            continue;
        const std::optional<bool> same = sameBytes(source.fd, other.fd, st.st_size, stop);
        if (!same && stopped(stop))
            return Answer::Stopped;
        if (same.value_or(false)) {
            if (name)
                *name = entry.name;
            return Answer::Found;
        }
    }
    return Answer::None;
}
