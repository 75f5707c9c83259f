#include "Trash.h"

#include "CopyInternals.h"
#include "MountTable.h"
#include "NativeName.h"
#include "NoReplace.h"

#include <QDateTime>
#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

#include <dirent.h>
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
// The note of entries in progress, in each trash folder: for each info entry this program is making,
// a file of the same name and content, made before the entry and removed once the file is in the
// Trash. A run killed in between leaves both; the next use of that Trash clears them, once they are
// older than LeftoverSeconds.
constexpr char PendingFolder[] = "/.mavelor-pending";
constexpr int LeftoverSeconds = 5 * 60;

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

// The top of the file system a folder is on, where no mount table can be read: the highest folder
// above it on the same device.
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

// The nearest folder at or above path that exists, without links.
QByteArray existingFolder(QByteArray path)
{
    for (;;) {
        if (char* real = ::realpath(path.constData(), nullptr)) {
            path = real;
            std::free(real);
            return path;
        }
        if (path == "/" || path.isEmpty())
            return QByteArrayLiteral("/");
        path = parentOf(path);
    }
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

// The folder given to setTrashDataHome(), read by the batch's workers.
struct DataHome
{
    std::mutex mutex;
    QString folder;
};

DataHome& dataHome()
{
    static DataHome home;
    return home;
}

QByteArray homeTrashFolder()
{
    const QString folder = trashDataHome();
    return folder.isEmpty() ? QByteArray() : NativeName::encode(folder) + "/Trash";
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

// The trashes of another file system are checked so that no other user is handed this user's
// files. $topdir/.Trash/<uid>: only when .Trash is a real folder with the sticky bit, and <uid> a
// real folder of this user.
Trash sharedTrash(const QByteArray& topdir)
{
    const uid_t uid = ::getuid();
    Trash trash;
    trash.topdir = topdir;
    struct stat st;
    const QByteArray shared = join(topdir, ".Trash");
    if (!realFolder(shared, st) || !(st.st_mode & S_ISVTX)) {
        trash.failure = noTrash(ENOTDIR);
        return trash;
    }
    const QByteArray mine = shared + '/' + QByteArray::number(uid);
    if (const int error = ensureFolder(mine, st)) {
        trash.failure = noTrash(error);
        return trash;
    }
    if (st.st_uid != uid) {
        trash.failure = noTrash(EPERM);
        return trash;
    }
    if (const int error = ensureInside(mine)) {
        trash.failure = noTrash(error);
        return trash;
    }
    trash.folder = mine;
    return trash;
}

// $topdir/.Trash-<uid>, again a real folder of this user.
Trash ownTrash(const QByteArray& topdir)
{
    const uid_t uid = ::getuid();
    Trash trash;
    trash.topdir = topdir;
    struct stat st;
    const QByteArray own = join(topdir, ".Trash-" + QByteArray::number(uid));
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

// Where a file may go, in order. The home trash serves the mount it lies in; any other file goes to
// the top of its own mount (a folder bind-mounted from the home's file system included), to
// .Trash/<uid> where that passes the checks, else .Trash-<uid>. Each one is made only when its turn
// comes: one a rename cannot reach (EXDEV) hands over to the next.
class TrashChoice
{
public:
    TrashChoice(const Place& place, dev_t device)
    {
        m_home = homeTrashFolder();
        // By mount, not by device: a folder bind-mounted elsewhere is a mount of its own, on the same
        // device, and a rename across it fails all the same (EXDEV).
        const QList<Mount> table = MountTable::mounts();
        const std::optional<Mount> mount = MountTable::mountOf(place.folder, table);
        bool useHome = false;
        if (mount) {
            m_topdir = mount->point;
            const std::optional<Mount> homeMount = MountTable::mountOf(existingFolder(m_home), table);
            useHome = !m_home.isEmpty() && homeMount && homeMount->id == mount->id;
        } else {
            m_topdir = topOf(place.folder, device);
            useHome = !m_home.isEmpty() && deviceOf(existingFolder(m_home)) == device;
        }
        m_step = useHome ? Home : Shared;
    }

    // The next trash to try, or why it cannot be had; nothing when none is left.
    std::optional<Trash> next()
    {
        switch (m_step) {
        case Home:
            m_step = Shared;
            return homeTrash(m_home);
        case Shared:
            m_step = Own;
            if (Trash shared = sharedTrash(m_topdir); shared.ok())
                return shared;
            [[fallthrough]];
        case Own:
            m_step = Done;
            return ownTrash(m_topdir);
        case Done:
            break;
        }
        return std::nullopt;
    }

private:
    enum Step
    {
        Home,
        Shared,
        Own,
        Done
    };
    QByteArray m_home;
    QByteArray m_topdir;
    Step m_step = Home;
};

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

QByteArray infoContent(const Place& place, const Trash& trash)
{
    QByteArray recorded = place.path();
    if (!trash.topdir.isEmpty())
        recorded = recorded.mid(trash.topdir == "/" ? 1 : trash.topdir.size() + 1);
    // The bytes of the name, whatever they are: a name that is not UTF-8 is recorded as it is.
    return "[Trash Info]\nPath=" + recorded.toPercentEncoding("/") + "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
}

// A small file's content, not through a link; nothing when it cannot be read whole.
std::optional<QByteArray> readSmall(const QByteArray& path)
{
    Descriptor fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    QByteArray content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || content.size() > 64 * 1024)
            return std::nullopt;
        if (n == 0)
            return content;
        content.append(buffer, n);
    }
}

bool olderThan(const struct stat& st, time_t now, int seconds)
{
    return now - st.st_mtim.tv_sec >= seconds;
}

// Entries a killed run left behind: still noted, their file never reached files/, and old enough that
// no run can still be on its way with them. An info entry goes only when it is the one noted (its
// content, or the start of it where the run died while writing it), never another program's.
void sweepLeftovers(const QByteArray& trash)
{
    const QByteArray pending = trash + PendingFolder;
    DIR* dir = ::opendir(pending.constData());
    if (!dir)
        return;
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name = entry->d_name;
        if (name.endsWith(InfoSuffix) && name.size() > InfoSuffixLength)
            names << name;
    }
    ::closedir(dir);
    const time_t now = ::time(nullptr);
    for (const QByteArray& name : std::as_const(names)) {
        const QByteArray note = pending + '/' + name;
        struct stat st;
        if (::lstat(note.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            !olderThan(st, now, LeftoverSeconds))
            continue;
        const QByteArray info = trash + "/info/" + name;
        struct stat arrived;
        const bool inFiles =
            ::lstat((trash + "/files/" + name.chopped(InfoSuffixLength)).constData(), &arrived) == 0;
        struct stat infoSt;
        if (!inFiles && ::lstat(info.constData(), &infoSt) == 0 && S_ISREG(infoSt.st_mode) &&
            olderThan(infoSt, now, LeftoverSeconds)) {
            const std::optional<QByteArray> noted = readSmall(note);
            const std::optional<QByteArray> written = readSmall(info);
            if (noted && written && noted->startsWith(*written) && ::unlink(info.constData()) != 0 &&
                errno != ENOENT)
                continue; // the note stays until its entry can go
        }
        ::unlink(note.constData());
    }
}

// The info entry made anew (where the note cannot be linked), exclusively: 0 or the error, with no
// half-written entry left.
int writeInfo(const QByteArray& infoName, const QByteArray& content)
{
    Descriptor fd(::open(infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return errno;
    int error = writeAll(fd.get(), content);
    if (!error && ::fsync(fd.get()) != 0)
        error = errno;
    if (const int closed = fd.close(); !error)
        error = closed;
    if (error)
        ::unlink(infoName.constData());
    return error;
}

// Claims the name in the Trash: the note of the entry first, then the info entry itself, made
// exclusively and synced. Where the file system has hard links the entry is the note's second name, so
// that its content is complete the moment it appears. 0, or the error with neither left.
int claimEntry(const QByteArray& note, const QByteArray& infoName, const QByteArray& content)
{
    Descriptor fd(::open(note.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return errno; // EEXIST: a run on its way under that name, or a left-over: the next name
    int error = writeAll(fd.get(), content);
    if (!error) {
        if (::link(note.constData(), infoName.constData()) == 0) {
            if (::fsync(fd.get()) != 0)
                error = errno;
            if (const int closed = fd.close(); !error)
                error = closed;
            if (error)
                ::unlink(infoName.constData());
        } else if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
            error = writeInfo(infoName, content);
        } else {
            error = errno;
        }
    }
    if (error) {
        fd.reset();
        ::unlink(note.constData());
    }
    return error;
}

// Into one trash, only by a rename: never a copy across file systems. NotTrashed with EXDEV where a
// rename cannot reach it.
FileResult moveInto(const Trash& trash, const QByteArray& native, const Place& place, const struct stat& file)
{
    const QByteArray files = trash.folder + "/files";
    const QByteArray info = trash.folder + "/info";
    if (deviceOf(files) != file.st_dev)
        return notTrashed(EXDEV);
    sweepLeftovers(trash.folder);
    const QByteArray pending = trash.folder + PendingFolder;
    struct stat st;
    if (const int error = ensureFolder(pending, st))
        return notTrashed(error);

    const QByteArray content = infoContent(place, trash);
    qsizetype limit = NAME_MAX - InfoSuffixLength;
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const QByteArray name = trashName(place.name, attempt, limit);
        const QByteArray entryName = name + InfoSuffix;
        const QByteArray note = pending + '/' + entryName;
        const QByteArray infoName = info + '/' + entryName;
        const QByteArray inTrash = files + '/' + name;
        int error = 0;
        {
            const FolderClaimLock lock(info);
            error = claimEntry(note, infoName, content);
        }
        if (error == EEXIST)
            continue;
        // A medium that allows shorter names than NAME_MAX: shorter still, a few times.
        if (error == ENAMETOOLONG && limit > 64) {
            limit = limit * 2 / 3;
            --attempt;
            continue;
        }
        if (error)
            return error == ENOENT ? noTrash(error) : notTrashed(error);
        error = renameNoReplace(native, inTrash);
        if (error) {
            ::unlink(infoName.constData());
            ::unlink(note.constData());
            // A file of that name in files/ without its info entry: the next name.
            if (error == EEXIST)
                continue;
            // ENOENT says the file is gone only while the Trash's folder is there. Not a look at the
            // file: a share's cache may still list a file that another computer deleted.
            if (error == ENOENT && ::lstat(files.constData(), &st) != 0)
                return noTrash(ENOENT);
            return notTrashed(error);
        }
        ::unlink(note.constData());
        FileResult result;
        result.trashed.path = NativeName::decode(inTrash);
        result.trashed.info = NativeName::decode(infoName);
        if (::lstat(inTrash.constData(), &st) == 0)
            result.trashed.stamp = stampOf(st);
        if (::lstat(infoName.constData(), &st) == 0)
            result.trashed.infoStamp = stampOf(st);
        return result;
    }
    return notTrashed(EEXIST);
}
} // namespace

bool alreadyGone(const Result& result)
{
    return result.fault == Fault::NotTrashed && result.error == ENOENT;
}

void setTrashDataHome(const QString& folder)
{
    DataHome& home = dataHome();
    const std::lock_guard<std::mutex> lock(home.mutex);
    home.folder = folder;
}

QString trashDataHome()
{
    DataHome& home = dataHome();
    const std::lock_guard<std::mutex> lock(home.mutex);
    return home.folder;
}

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

    TrashChoice choice(*place, file.st_dev);
    FileResult result = notTrashed(EXDEV);
    while (const std::optional<Trash> trash = choice.next()) {
        if (!trash->ok())
            return trash->failure;
        result = moveInto(*trash, native, *place, file);
        if (result.fault != Fault::NotTrashed || result.error != EXDEV)
            break;
    }
    return result;
}
