#include "Trash.h"

#include "NativeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString notTrashed(const QString& why)
{
    return QStringLiteral("同じ名前の既存のファイルをごみ箱に移せないため、置き換えませんでした: ") + why;
}

bool exists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// The home trash as a folder, made if missing. QFile::moveToTrash (Qt 6.4) falls back to the
// current folder when it cannot establish a trash, so this is checked before it is asked.
bool homeTrashUsable()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return false;
    const QByteArray trash = NativeName::encode(dataHome + QStringLiteral("/Trash"));
    struct stat st;
    if (::lstat(trash.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    return ::mkdir(trash.constData(), 0700) == 0 || errno == EEXIST;
}

bool onHomeDevice(const QByteArray& path)
{
    struct stat file;
    struct stat home;
    return ::lstat(path.constData(), &file) == 0 &&
           ::stat(NativeName::encode(QDir::homePath()).constData(), &home) == 0 && file.st_dev == home.st_dev;
}
} // namespace

FileResult moveToTrash(const QString& path)
{
    const QByteArray native = NativeName::encode(path);
    const bool homeTrash = homeTrashUsable();
    if (!homeTrash && onHomeDevice(native))
        return FileResult::failure(notTrashed(QStringLiteral("ごみ箱のフォルダーを作れません")), ENOTDIR);
    // What the fallback into the current folder would create, to be taken away again.
    const bool filesExisted = homeTrash || exists("files");
    const bool infoExisted = homeTrash || exists("info");

    QFile file(path);
    if (!file.moveToTrash())
        return FileResult::failure(notTrashed(file.errorString()), EPERM);
    const QString inTrash = file.fileName();
    if (QFileInfo(inTrash).isAbsolute()) {
        FileResult result = FileResult::success();
        result.trashed = inTrash;
        return result;
    }
    // No trash could be established and the file went to the current folder: put it back.
    const QByteArray moved = NativeName::encode(inTrash);
    const QByteArray base = moved.mid(moved.lastIndexOf('/') + 1);
    if (::renameat2(AT_FDCWD, moved.constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE) == 0) {
        ::unlink(("info/" + base + ".trashinfo").constData());
        if (!filesExisted)
            ::rmdir("files");
        if (!infoExisted)
            ::rmdir("info");
    }
    return FileResult::failure(notTrashed(QStringLiteral("ごみ箱のフォルダーを作れません")), ENOTDIR);
}
