#include "TrashRestore.h"

#include "FileCopy.h"
#include "NativeName.h"
#include "NoReplace.h"
#include "SameFile.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
Result notInTrash(int error = ENOENT)
{
    return Result::failure(Fault::NotInTrash, error);
}

// The Path= line of an info entry, decoded to bytes; empty when there is none.
QByteArray recordedPath(const QByteArray& info)
{
    const int fd = ::open(info.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || content.size() > 64 * 1024)
            break;
        content.append(buffer, n);
    }
    ::close(fd);
    for (const QByteArray& line : content.split('\n')) {
        if (line.startsWith("Path="))
            return QByteArray::fromPercentEncoding(line.mid(5));
    }
    return {};
}

// Whether an info entry's Path= names `name`: in full for the home trash, relative to the top of
// the file system for the others.
bool recordsName(const QByteArray& info, const QByteArray& name)
{
    const QByteArray recorded = recordedPath(info);
    if (recorded.isEmpty())
        return false;
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : name.left(slash);
    char* real = ::realpath(folder.constData(), nullptr);
    if (!real)
        return false;
    QByteArray full = real;
    std::free(real);
    full += (full.endsWith('/') ? "" : "/") + name.mid(slash + 1);
    return recorded.startsWith('/') ? recorded == full : full.endsWith('/' + recorded);
}
} // namespace

Result checkInTrash(const TrashEntry& entry, const QString& name)
{
    if (entry.isEmpty() || entry.info.isEmpty())
        return notInTrash(EINVAL);
    // Only the very file this program put there, with the info entry it wrote: the Trash may have
    // been emptied since, and another file may have come under the same name.
    const std::optional<FileStamp> now = fileStamp(entry.path);
    const std::optional<FileStamp> infoNow = fileStamp(entry.info);
    if (!now || !infoNow)
        return notInTrash();
    const QByteArray info = NativeName::encode(entry.info);
    struct stat st;
    if (::lstat(info.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return notInTrash();
    const bool fileSame = *now == entry.stamp;
    const bool infoSame = *infoNow == entry.infoStamp;
    if (!fileSame || !infoSame) {
        // Numbered anew where the medium does that, and otherwise as it was.
        const bool renumbered = isUnchanged(entry.stamp, *now, entry.path);
        if ((!fileSame && !renumbered) || !recordsName(info, NativeName::encode(name)))
            return notInTrash(ESTALE);
    }
    return Result::success();
}

FileResult restoreFromTrash(const TrashEntry& entry, const QString& name)
{
    if (Result inTrash = checkInTrash(entry, name); !inTrash.ok())
        return inTrash;
    const QByteArray trashed = NativeName::encode(entry.path);
    const QByteArray info = NativeName::encode(entry.info);
    const QByteArray target = NativeName::encode(name);

    const int error = renameNoReplace(trashed, target);
    if (error == EXDEV) {
        // A Trash on another file system than the name: back by a careful copy, as a move would.
        const FileResult moved = moveFile(entry.path, name, ExistingTarget::Refuse);
        if (!moved.ok())
            return moved;
    } else if (error != 0) {
        return Result::systemFailure(error);
    }
    ::unlink(info.constData());

    FileResult result;
    if (const auto stamp = fileStamp(name))
        result.written = *stamp;
    return result;
}
