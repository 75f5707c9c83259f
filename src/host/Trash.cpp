#include "Trash.h"

#include <QFile>

#include <cerrno>

FileResult moveToTrash(const QString& path)
{
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return FileResult::failure(QStringLiteral("既存のファイルをごみ箱に移せません: %1").arg(path), EPERM);
    FileResult result = FileResult::success();
    result.trashed = inTrash;
    return result;
}
