#include "Trash.h"

#include "CopyInternals.h"
#include "NativeName.h"
#include "NoReplace.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using FileIo::Descriptor;
using FileIo::stampOf;

// The freedesktop.org Trash by hand. Qt 6.4's QFile::moveToTrash retries for ever when the info
// file cannot be made for any reason but "exists" (a folder left by root, no free inode, a name
// too long), takes another user's .Trash-<uid> on a shared medium, and does not say which info
// entry it wrote, which undo needs to bring back only that file. GIO checks the folders but does
// not say where the file went.
namespace {
// Numbered names tried when the name is taken in the Trash; then the item fails.
constexpr int NameAttempts = 1000;
constexpr char InfoSuffix[] = ".trashinfo";
constexpr qsizetype InfoSuffixLength = sizeof(InfoSuffix) - 1;
// An extension longer than this is cut with the rest of a long name rather than kept whole.
constexpr qsizetype KeptExtension = 32;

FileResult notTrashed(int error)
{
    return Result::failure(Fault::NotTrashed, error);
}

FileResult noTrash(int error)
{
    return Result::failure(Fault::TrashUnavailable, error ? error : ENOTDIR);
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray join(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool realFolder(const QByteArray& path, struct stat& st)
{
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder made 0700 when missing; it must then be a folder of its own, not a link to one.
// Returns 0 or the error.
int ensureFolder(const QByteArray& path, struct stat& st)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// A trash folder with its files/ and info/ inside (made if missing). Returns 0 or the error.
int ensureInside(const QByteArray& trash)
{
    struct stat st;
    for (const char* sub : {"/files", "/info"}) {
        if (const int error = ensureFolder(trash + sub, st))
            return error;
    }
    return 0;
}

// Where the file lies, as the Trash records it: its folder without links (so that the top of its
// file system is found by going up), and its own name untouched (a link stays a link).
struct Place
{
    QByteArray folder; // absolute, no links
    QByteArray name;
    QByteArray path() const { return join(folder, name); }
};

std::optional<Place> placeOf(const QByteArray& native)
{
    QByteArray path = native;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    Place place;
    place.name = path.mid(slash + 1);
    const QByteArray folder = slash < 0    ? QByteArrayLiteral(".")
                              : slash == 0 ? QByteArrayLiteral("/")
                                           : path.left(slash);
    if (place.name.isEmpty() || place.name == "." || place.name == "..") {
        errno = EINVAL;
        return std::nullopt;
    }
    char* real = ::realpath(folder.constData(), nullptr);
    if (!real)
        return std::nullopt;
    place.folder = real;
    std::free(real);
    return place;
}

// The top of the file system a folder is on: the highest folder above it on the same device.
QByteArray topOf(const QByteArray& folder, dev_t device)
{
    QByteArray top = folder;
    while (top != "/") {
        const QByteArray up = parentOf(top);
        struct stat st;
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

struct Trash
{
    QByteArray folder; // holds files/ and info/
    QByteArray topdir; // empty for the home trash, whose Path= is absolute
    Result failure;    // why there is none
    bool ok() const { return !folder.isEmpty(); }
};

std::optional<dev_t> deviceOf(const QByteArray& path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    return st.st_dev;
}

QByteArray homeTrashFolder()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return dataHome.isEmpty() ? QByteArray() : NativeName::encode(dataHome) + "/Trash";
}

// The home trash, made (with the data folder above it) if missing.
Trash homeTrash(const QByteArray& folder)
{
    Trash trash;
    if (folder.isEmpty()) {
        trash.failure = noTrash(ENOENT);
        return trash;
    }
    // A new account may not have its data folder yet. It is the user's own, so a link there is theirs.
    if (!QDir().mkpath(NativeName::decode(parentOf(folder)))) {
        trash.failure = noTrash(EACCES);
        return trash;
    }
    struct stat st;
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        trash.failure = noTrash(errno);
        return trash;
    }
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        trash.failure = noTrash(ENOTDIR);
        return trash;
    }
    if (const int error = ensureInside(folder)) {
        trash.failure = noTrash(error);
        return trash;
    }
    trash.folder = folder;
    return trash;
}

// The trash of another file system, checked so that no other user is handed this user's files:
// $topdir/.Trash only when it is a real folder with the sticky bit, and then its <uid> folder only
// when it is a real folder of this user; else $topdir/.Trash-<uid>, again a real folder of this user.
Trash topdirTrash(const QByteArray& topdir)
{
    const uid_t uid = ::getuid();
    const QByteArray uidName = QByteArray::number(uid);
    Trash trash;
    trash.topdir = topdir;
    struct stat st;
    const QByteArray shared = join(topdir, ".Trash");
    if (realFolder(shared, st) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = shared + '/' + uidName;
        if (ensureFolder(mine, st) == 0 && st.st_uid == uid && ensureInside(mine) == 0) {
            trash.folder = mine;
            return trash;
        }
    }
    const QByteArray own = join(topdir, ".Trash-" + uidName);
    if (const int error = ensureFolder(own, st)) {
        trash.failure = noTrash(error);
        return trash;
    }
    if (st.st_uid != uid) {
        trash.failure = noTrash(EPERM);
        return trash;
    }
    if (const int error = ensureInside(own)) {
        trash.failure = noTrash(error);
        return trash;
    }
    trash.folder = own;
    return trash;
}

Trash trashFor(const Place& place, dev_t device)
{
    const QByteArray home = homeTrashFolder();
    // The home trash serves the home's file system, and the one the data folder is on when that is
    // another (the nearest folder of it that exists tells).
    bool useHome = deviceOf(NativeName::encode(QDir::homePath())) == device;
    if (!useHome && !home.isEmpty()) {
        QByteArray existing = home;
        std::optional<dev_t> homeDevice;
        while (!(homeDevice = deviceOf(existing)) && existing != "/")
            existing = parentOf(existing);
        useHome = homeDevice == device;
    }
    if (useHome)
        return homeTrash(home);
    return topdirTrash(topOf(place.folder, device));
}

// The first UTF-8 boundary at or before `at`: a cut there leaves no half character behind.
qsizetype cutAt(const QByteArray& bytes, qsizetype at)
{
    qsizetype cut = qMin(at, bytes.size());
    // At most three continuation bytes follow a lead byte; bytes that are not UTF-8 stand alone.
    for (int back = 0; back < 3 && cut > 0 && cut < bytes.size() && (uchar(bytes.at(cut)) & 0xC0) == 0x80;
         ++back)
        --cut;
    return cut;
}

// The name in the Trash for the attempt-th try: the file's own name first, then with a number
// before its extension (photo.2.jpg). A name whose info file would be longer than a name may be
// is cut (whole characters, the extension kept) to `limit` bytes.
QByteArray trashName(const QByteArray& name, int attempt, qsizetype limit)
{
    qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || name.size() - dot > KeptExtension)
        dot = name.size();
    const QByteArray stem = name.left(dot);
    const QByteArray extension = name.mid(dot);
    const QByteArray number = attempt == 0 ? QByteArray() : '.' + QByteArray::number(attempt + 1);
    if (stem.size() + number.size() + extension.size() <= limit)
        return stem + number + extension;
    const qsizetype room = limit - number.size() - extension.size();
    return stem.left(cutAt(stem, qMax<qsizetype>(room, 1))) + number + extension;
}

int writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

// Writes the whole info entry into a file just made; 0 or the error.
int fillInfo(int fd, const QByteArray& content)
{
    if (const int error = writeAll(fd, content))
        return error;
    return ::fsync(fd) == 0 ? 0 : errno;
}

QByteArray infoContent(const Place& place, const Trash& trash)
{
    QByteArray recorded = place.path();
    if (!trash.topdir.isEmpty())
        recorded = recorded.mid(trash.topdir == "/" ? 1 : trash.topdir.size() + 1);
    // The bytes of the name, whatever they are: a name that is not UTF-8 is recorded as it is.
    return "[Trash Info]\nPath=" + recorded.toPercentEncoding("/") + "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
}
} // namespace

FileResult moveToTrash(const QString& path)
{
    const QByteArray native = NativeName::encode(path);
    struct stat file;
    if (::lstat(native.constData(), &file) != 0)
        return notTrashed(errno);
    // Folders are never trashed by this program.
    if (S_ISDIR(file.st_mode))
        return notTrashed(EISDIR);
    const std::optional<Place> place = placeOf(native);
    if (!place)
        return notTrashed(errno);

    const Trash trash = trashFor(*place, file.st_dev);
    if (!trash.ok())
        return trash.failure;
    const QByteArray files = trash.folder + "/files";
    const QByteArray info = trash.folder + "/info";
    // Into the Trash only by a rename: never a copy across file systems.
    if (deviceOf(files) != file.st_dev)
        return notTrashed(EXDEV);

    const QByteArray content = infoContent(*place, trash);
    qsizetype limit = NAME_MAX - InfoSuffixLength;
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const QByteArray name = trashName(place->name, attempt, limit);
        const QByteArray infoName = info + '/' + name + InfoSuffix;
        const QByteArray inTrash = files + '/' + name;
        int error = 0;
        {
            // The info file, made exclusively, claims the name in the Trash.
            const FolderClaimLock lock(info);
            Descriptor fd(
                ::open(infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (fd.get() < 0) {
                error = errno;
                if (error == EEXIST)
                    continue;
                // A medium that allows shorter names than NAME_MAX: shorter still, a few times.
                if (error == ENAMETOOLONG && limit > 64) {
                    limit = limit * 2 / 3;
                    --attempt;
                    continue;
                }
                return notTrashed(error);
            }
            error = fillInfo(fd.get(), content);
            if (const int closed = fd.close(); !error)
                error = closed;
        }
        if (!error)
            error = renameNoReplace(native, inTrash);
        if (error) {
            ::unlink(infoName.constData());
            // A file of that name in files/ without its info entry: the next name.
            if (error == EEXIST)
                continue;
            return notTrashed(error);
        }
        FileResult result;
        result.trashed.path = NativeName::decode(inTrash);
        result.trashed.info = NativeName::decode(infoName);
        struct stat st;
        if (::lstat(inTrash.constData(), &st) == 0)
            result.trashed.stamp = stampOf(st);
        if (::lstat(infoName.constData(), &st) == 0)
            result.trashed.infoStamp = stampOf(st);
        return result;
    }
    return notTrashed(EEXIST);
}
