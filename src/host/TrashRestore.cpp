#include "TrashRestore.h"

#include "NativeName.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Where a trashed file's record lies: <trash>/files/<name> has <trash>/info/<name>.trashinfo.
QString trashInfoOf(const QString& trashedPath)
{
    const QFileInfo file(trashedPath);
    QDir files = file.dir();
    if (files.dirName() != QLatin1String("files") || !files.cdUp())
        return {};
    return files.filePath(QStringLiteral("info/") + file.fileName() + QStringLiteral(".trashinfo"));
}

// Renames without ever replacing. File systems that lack RENAME_NOREPLACE still have hard links,
// and a link never replaces either.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    // The file is back under its name; the Trash's name for it only goes now.
    ::unlink(from.constData());
    return 0;
}
} // namespace

FileResult restoreFromTrash(const QString& trashedPath, const QString& name)
{
    const int error = renameNoReplace(NativeName::encode(trashedPath), NativeName::encode(name));
    if (error == EXDEV) {
        // A Trash on another file system than the name: back by a careful copy, as a move would.
        const FileResult moved = moveFile(trashedPath, name, ExistingTarget::Refuse);
        if (!moved.ok())
            return moved;
    } else if (error != 0) {
        return Result::systemFailure(error);
    }

    const QString info = trashInfoOf(trashedPath);
    if (!info.isEmpty())
        ::unlink(NativeName::encode(info).constData());

    FileResult result;
    if (const auto stamp = fileStamp(name))
        result.written = *stamp;
    return result;
}
