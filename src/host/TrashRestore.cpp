#include "TrashRestore.h"

#include "NativeName.h"
#include "NoReplace.h"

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

} // namespace

FileResult restoreFromTrash(const TrashEntry& entry, const QString& name)
{
    const QString& trashedPath = entry.path;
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
