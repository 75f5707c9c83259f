/*
 * Finds, in one folder, a file with the same content as a given file, and hashes whole open files.
 * scan groups the folder's regular files by size. find then narrows the source's size group in
 * steps of rising cost: first a hash of the first and last piece, then a hash of the whole file,
 * then a byte comparison, each run only on the candidates the step before left. Samples and whole
 * hashes are cached by file stamp across calls, and every byte read is added to m_bytesRead for
 * progress. scan must run before find.
 */
#include "SameContent.h"

#include "CopyInternals.h"
#include "EngineHooks.h"
#include "NativeName.h"
#include "SameFile.h"
#include "TemporaryName.h"

#include <algorithm>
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
// What is compared before a file is read whole: its first and its last piece of this size, where
// files that differ mostly differ already (headers, and the end of what was written).
constexpr qint64 SampleSize = 64 << 10;

using FileIo::identityOf;
using FileIo::stampOf;

// A null stop means the work cannot be stopped.
bool stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// Reads at most size bytes at offset; the count read, short only at the end of the file, -1 on error.
qint64 readAt(int fd, char* buffer, qint64 size, qint64 offset)
{
    // pread may return fewer bytes than asked, hence the loop. For example, asking 1 MiB of a 300
    // KiB file gives 300 KiB, and then a zero read ends the loop.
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

// Closes its descriptor on leaving the scope, so every early return in find and sampleGroup
// releases what was opened; -1 is skipped.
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
    // stop is checked before each piece, so a stop takes effect within one piece. A stop or a read
    // error gives no hash at all, never a hash of part of the file.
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

std::optional<ContentHash> hashWholeFile(int fd, const std::atomic<bool>* stop,
                                         const std::function<void(qint64)>& bytes)
{
    // When the engine's hook is set, it does the hashing instead.
    if (const auto& hashing = engineHooks().hashing)
        return hashing(fd, stop, bytes);
    return hashOpenFile(fd, stop, bytes);
}

SameContentFinder::SameContentFinder(QString folder, FileHashFunction hash)
    : m_folder(std::move(folder)), m_hash(std::move(hash))
{
    // The prefix for the names openListed opens; an empty folder means the current one.
    m_folderName = NativeName::encode(m_folder.isEmpty() ? QStringLiteral(".") : m_folder) + '/';
}

bool SameContentFinder::scan()
{
    // A rescan replaces the size groups, but m_samples and m_hashes are kept.
    m_bySize.clear();
    const QByteArray path = NativeName::encode(m_folder);
    DIR* dir = ::opendir(path.isEmpty() ? "." : path.constData());
    if (!dir)
        return false;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        // DT_UNKNOWN is kept because some file systems leave d_type unset. fstatat below decides
        // without following links, so a link to a file is never listed.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        if (isOwnTemporary(entry->d_name))
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        Entry found;
        found.name = NativeName::decode(entry->d_name);
        found.key = stampOf(st);
        // key is the stamp at listing time; openListed later requires that the file still shows
        // it.
        m_bySize[st.st_size].entries.push_back(std::move(found));
    }
    ::closedir(dir);
    return true;
}

void SameContentFinder::setLeaving(const QList<FileIdentity>& files, const QStringList& names)
{
    m_leaving = files;
    m_leavingNames.clear();
    for (const QString& name : names)
        m_leavingNames.push_back(name.toCaseFolded());
}

bool SameContentFinder::leaving(const Entry& entry) const
{
    for (const FileIdentity& id : m_leaving) {
        if (id == entry.key.id)
            return true;
    }
    // Names are compared case-folded, so a leaving name also matches a listed name that differs
    // from it only in case.
    return !m_leavingNames.isEmpty() && m_leavingNames.contains(entry.name.toCaseFolded());
}

qint64 SameContentFinder::bytesToRead(const QList<qint64>& sizes) const
{
    qint64 total = 0;
    QHash<qint64, bool> counted;
    for (const qint64 size : sizes) {
        const auto it = m_bySize.constFind(size);
        if (it == m_bySize.cend())
            continue;
        // For each size asked about that has a group: one sample of the source, plus a sample of
        // each listed file once per distinct size. For example, sizes {100 KiB, 100 KiB} with a
        // group of three give 100 + 300 + 100 = 500 KiB.
        const qint64 sample = std::min(size, 2 * SampleSize);
        total += sample;
        if (!counted.contains(size)) {
            counted.insert(size, true);
            total += sample * it->entries.size();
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

std::optional<ContentHash> SameContentFinder::sampleOf(int fd, const Key& key, const std::atomic<bool>* stop)
{
    // A small file is its own sample: hashed whole, once.
    if (key.size <= 2 * SampleSize)
        return hashOf(fd, key, stop);
    if (const auto it = m_samples.constFind(key); it != m_samples.cend())
        return *it;
    if (stopped(stop))
        return std::nullopt;
    const std::unique_ptr<char[]> buffer(new char[SampleSize]);
    ContentHasher hasher;
    // The size here is above 128 KiB, so the two pieces never overlap. For example, a 200 KiB file
    // is read at offsets 0 and 136 KiB.
    for (const qint64 offset : {qint64(0), key.size - SampleSize}) {
        // A file that shrank since it was measured cannot be the same.
        if (readAt(fd, buffer.get(), SampleSize, offset) != SampleSize)
            return std::nullopt;
        hasher.add(buffer.get(), SampleSize);
        m_bytesRead.fetch_add(SampleSize, std::memory_order_relaxed);
    }
    const ContentHash sample = hasher.result();
    m_samples.insert(key, sample);
    return sample;
}

int SameContentFinder::openListed(const Entry& entry, FileStamp& now) const
{
    // O_NOFOLLOW makes a link now at the name fail to open. now receives the file's current stamp,
    // which find uses as the key of the whole hash.
    const int fd = ::open((m_folderName + NativeName::encode(entry.name)).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    struct stat st;
    // Only the file that was listed: one put there since is looked at by the next scan.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        stillShows(entry.key, now = stampOf(st), m_folderName))
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool SameContentFinder::sampleGroup(SizeGroup& group, const std::atomic<bool>* stop)
{
    if (group.sampled)
        return true;
    // An entry that cannot be opened gets no sample but is still marked sampled, so it is not
    // tried again and never matches. On a stop, the return comes before group.sampled is set, so a
    // later call resumes with the entries still unsampled.
    for (Entry& entry : group.entries) {
        if (entry.sampled)
            continue;
        FileStamp now;
        const Closer file{openListed(entry, now)};
        if (file.fd >= 0) {
            entry.sample = sampleOf(file.fd, entry.key, stop);
            if (!entry.sample && stopped(stop))
                return false;
        }
        entry.sampled = true;
    }
    group.sampled = true;
    return true;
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
        // A short read ends the comparison, which is true only if exactly size bytes were read in
        // all. A file that is a multiple of the piece size ends with a zero read.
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
    // No listed file of this size means there is no match, and the source is never read.
    const auto group = m_bySize.find(st.st_size);
    if (group == m_bySize.end())
        return Answer::None;
    const Key sourceKey = stampOf(st);

    std::optional<ContentHash> sourceSample;
    std::optional<ContentHash> sourceHash;
    for (const Entry& entry : std::as_const(group->entries)) {
        // Skips the source itself (or another name for it) and any file set as leaving.
        if (entry.key.id == sourceKey.id || leaving(entry))
            continue;
        // The source is sampled only once a candidate remains, so a source with no candidates
        // costs no reads beyond the open.
        if (!sourceSample) {
            sourceSample = sampleOf(source.fd, sourceKey, stop);
            if (!sourceSample)
                return stopped(stop) ? Answer::Stopped : Answer::Unreadable;
            // The folder's files of this size are sampled once, for every file asked about.
            if (!sampleGroup(*group, stop))
                return Answer::Stopped;
        }
        if (!entry.sample || *entry.sample != *sourceSample)
            continue;
        FileStamp now;
        const Closer other{openListed(entry, now)};
        if (other.fd < 0)
            continue;
        // Beyond the sample, the whole: a hash first, so that a file matched by many is read once.
        if (st.st_size > 2 * SampleSize) {
            if (!sourceHash) {
                sourceHash = hashOf(source.fd, sourceKey, stop);
                if (!sourceHash)
                    return stopped(stop) ? Answer::Stopped : Answer::Unreadable;
            }
            const std::optional<ContentHash> otherHash = hashOf(other.fd, now, stop);
            if (!otherHash) {
                if (stopped(stop))
                    return Answer::Stopped;
                continue;
            }
            if (*otherHash != *sourceHash)
                continue;
        }
        // Files up to 128 KiB skip the whole hash, because their sample already is one. Bytes are
        // compared even after the hashes match.
        const std::optional<bool> same = sameBytes(source.fd, other.fd, st.st_size, stop);
        // A read error on either file, without a stop, only skips this candidate.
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
