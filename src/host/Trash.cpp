#include "Trash.h"

#include <QFile>

#include <cerrno>

FileResult moveToTrash(const QString& path)
{
    QFile file(path);
    if (!file.moveToTrash()) {
        return FileResult::failure(
            QStringLiteral("同じ名前の既存のファイルをごみ箱に移せないため、置き換えませんでした: %1")
                .arg(file.errorString()),
            EPERM);
    }
    FileResult result = FileResult::success();
    result.trashed = file.fileName();
    return result;
}
