#include "Trash.h"

#include "NativeName.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
FileResult notTrashed(int error)
{
    return Result::failure(Fault::NotTrashed, error);
}

FileResult noTrash()
{
    return Result::failure(Fault::TrashUnavailable, ENOTDIR);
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
    // A new account may not have its data folder yet: the trash and its parents are made as needed.
    if (!QDir().mkpath(dataHome))
        return false;
    return ::mkdir(trash.constData(), 0700) == 0 || errno == EEXIST;
}

bool onHomeDevice(const QByteArray& path)
{
    struct stat file;
    struct stat home;
    return ::lstat(path.constData(), &file) == 0 &&
           ::stat(NativeName::encode(QDir::homePath()).constData(), &home) == 0 && file.st_dev == home.st_dev;
}
QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// A trash folder with files/ and info/ inside, made if missing; it must be a real folder.
bool makeTrash(const QByteArray& trash)
{
    struct stat st;
    if (::mkdir(trash.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    if (::lstat(trash.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    for (const char* sub : {"/files", "/info"}) {
        const QByteArray folder = trash + sub;
        if ((::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) ||
            ::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

// A link that leads nowhere, by hand: QFile::moveToTrash (Qt 6.4) follows links to see whether the
// file exists, and so refuses exactly these. The same trash as Qt's: the home trash on the home
// file system, else $topdir/.Trash-$uid of the link's own file system.
FileResult trashLink(const QString& path, const QByteArray& native, const struct stat& link)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray absoluteNative = NativeName::encode(absolute);
    struct stat home;
    QByteArray trash;
    QString recorded = absolute;
    if (::stat(NativeName::encode(QDir::homePath()).constData(), &home) == 0 && home.st_dev == link.st_dev) {
        const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (dataHome.isEmpty())
            return noTrash();
        trash = NativeName::encode(dataHome) + "/Trash";
    } else {
        // The top of the link's file system: the highest folder on its device.
        QByteArray top = parentOf(absoluteNative);
        for (;;) {
            const QByteArray up = parentOf(top);
            struct stat st;
            if (up == top || ::stat(up.constData(), &st) != 0 || st.st_dev != link.st_dev)
                break;
            top = up;
        }
        trash = (top == "/" ? QByteArray() : top) + "/.Trash-" + QByteArray::number(::getuid());
        recorded = NativeName::decode(absoluteNative.mid(top == "/" ? 1 : top.size() + 1));
    }
    if (!makeTrash(trash))
        return noTrash();

    const QByteArray name = absoluteNative.mid(absoluteNative.lastIndexOf('/') + 1);
    const QByteArray info = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recorded, "/") +
                            "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() +
                            "\n";
    for (int counter = 0; counter < 10000; ++counter) {
        const QByteArray unique =
            counter == 0 ? name : name + '-' + QByteArray::number(counter).rightJustified(4, '0');
        const QByteArray infoName = trash + "/info/" + unique + ".trashinfo";
        // The info file first, exclusively: it reserves the name in the trash.
        const int fd = ::open(infoName.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return notTrashed(errno);
        }
        const bool written = ::write(fd, info.constData(), info.size()) == info.size();
        ::close(fd);
        const QByteArray inTrash = trash + "/files/" + unique;
        if (written &&
            ::renameat2(AT_FDCWD, native.constData(), AT_FDCWD, inTrash.constData(), RENAME_NOREPLACE) == 0) {
            FileResult result;
            result.trashed.path = NativeName::decode(inTrash);
            result.trashed.info = NativeName::decode(infoName);
            return result;
        }
        const int error = written ? errno : EIO;
        ::unlink(infoName.constData());
        if (error != EEXIST)
            return notTrashed(error);
    }
    return notTrashed(EEXIST);
}
} // namespace

FileResult moveToTrash(const QString& path)
{
    const QByteArray native = NativeName::encode(path);
    struct stat link;
    struct stat through;
    if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode) &&
        ::stat(native.constData(), &through) != 0)
        return trashLink(path, native, link);
    const bool homeTrash = homeTrashUsable();
    if (!homeTrash && onHomeDevice(native))
        return noTrash();
    // What the fallback into the current folder would create, to be taken away again: only
    // folders this call made, and only when empty.
    const bool filesExisted = homeTrash || exists("files");
    const bool infoExisted = homeTrash || exists("info");
    const auto tidy = [&] {
        if (!filesExisted)
            ::rmdir("files");
        if (!infoExisted)
            ::rmdir("info");
    };

    QFile file(path);
    if (!file.moveToTrash()) {
        tidy();
        return Result::failure(Fault::NotTrashed, EPERM, {}, file.errorString());
    }
    const QString inTrash = file.fileName();
    if (QFileInfo(inTrash).isAbsolute()) {
        FileResult result;
        result.trashed.path = inTrash;
        return result;
    }
    // No trash could be established and the file went to the current folder: put it back.
    const QByteArray moved = NativeName::encode(inTrash);
    const QByteArray base = moved.mid(moved.lastIndexOf('/') + 1);
    if (::renameat2(AT_FDCWD, moved.constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE) == 0) {
        ::unlink(("info/" + base + ".trashinfo").constData());
        tidy();
    }
    return noTrash();
}
