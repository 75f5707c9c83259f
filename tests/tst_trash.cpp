// The desktop Trash: which trash folder a file goes to (and which ones another user may have
// planted are refused), failures that must end at once with the file where it was, long names and
// names that are not UTF-8, and a restore that brings back only the file that was put there.
#include "FileCopy.h"
#include "NativeName.h"
#include "TestDir.h"
#include "TestMounts.h"
#include "Trash.h"
#include "TrashHome.h"
#include "TrashRestore.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cstddef>
#include <iterator>
#include <list>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(Fault)

namespace {
constexpr uid_t Nobody = 65534;

QByteArray native(const QString& path)
{
    return NativeName::encode(path);
}

bool lstatOk(const QString& path, struct stat& st)
{
    return ::lstat(native(path).constData(), &st) == 0;
}

// Names in a folder, hidden ones included, as raw bytes.
QList<QByteArray> entries(const QString& folder)
{
    QList<QByteArray> names;
    const QStringList listed =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : listed)
        names << native(name);
    return names;
}

void chownTree(const QString& path, uid_t uid)
{
    QVERIFY(::lchown(native(path).constData(), uid, uid) == 0);
}

// moveToTrash in a child process, optionally as another user: a call that never returns shows as
// a failure of the test instead of a test that never ends.
struct ChildTrash
{
    bool finished = false;
    FileResult result;
};

QByteArray serialize(const FileResult& result)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << int(result.fault) << result.error << result.trashed.path << result.trashed.info;
    for (const FileStamp& stamp : {result.trashed.stamp, result.trashed.infoStamp})
        out << quint64(stamp.id.device) << quint64(stamp.id.inode) << stamp.size << stamp.mtimeNs;
    return bytes;
}

FileResult deserialize(const QByteArray& bytes)
{
    QDataStream in(bytes);
    int fault = 0;
    FileResult result;
    in >> fault >> result.error >> result.trashed.path >> result.trashed.info;
    result.fault = Fault(fault);
    for (FileStamp* stamp : {&result.trashed.stamp, &result.trashed.infoStamp}) {
        quint64 device = 0;
        quint64 inode = 0;
        in >> device >> inode >> stamp->size >> stamp->mtimeNs;
        stamp->id = {dev_t(device), ino_t(inode)};
    }
    return result;
}

// In a child process: one system call answered by `action` (SECCOMP_RET_ERRNO | error, or
// SECCOMP_RET_TRAP) from now on, without being made.
bool filterSyscall(long syscall, unsigned int action)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned int>(syscall), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, action),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// refusedSyscall: where given, that system call fails with refusedError in the child.
ChildTrash trashInChild(const QString& path, uid_t user = 0, long refusedSyscall = -1, int refusedError = 0)
{
    ChildTrash outcome;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return outcome;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
            ::_exit(2);
        if (refusedSyscall >= 0 && !filterSyscall(refusedSyscall, SECCOMP_RET_ERRNO | unsigned(refusedError)))
            ::_exit(2);
        const QByteArray bytes = serialize(moveToTrash(path));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(pipeFds[1], bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                ::_exit(3);
            done += n;
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        return outcome;
    }
    // Generous: a refusal is immediate, a hang is for ever.
    QByteArray bytes;
    QDeadlineTimer deadline(20000);
    bool hung = false;
    for (;;) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&fd, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        hung = ready == 0;
        if (ready <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(pipeFds[0]);
    if (hung)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (hung)
        return outcome;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return outcome;
    outcome.finished = true;
    outcome.result = deserialize(bytes);
    return outcome;
}

// A tmpfs of its own, with mount options: a file system whose top is the trash's topdir.
class OwnMount
{
public:
    OwnMount(const QString& point, const QByteArray& options) : m_point(native(point))
    {
        m_ok = ::mount("tmpfs", m_point.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~OwnMount()
    {
        if (m_ok)
            ::umount2(m_point.constData(), MNT_DETACH);
    }
    OwnMount(const OwnMount&) = delete;
    OwnMount& operator=(const OwnMount&) = delete;
    bool ok() const { return m_ok; }

private:
    QByteArray m_point;
    bool m_ok = false;
};

// A folder mounted again at another (a bind mount): the same file system, but a mount of its own,
// which no rename crosses.
class BindMount
{
public:
    BindMount(const QString& from, const QString& point) : m_point(native(point))
    {
        m_ok = ::mount(native(from).constData(), m_point.constData(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount()
    {
        if (m_ok)
            ::umount2(m_point.constData(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool ok() const { return m_ok; }

private:
    QByteArray m_point;
    bool m_ok = false;
};

// moveToTrash in a child that stops at its first renameat2, the move into the Trash, and is killed
// there: what a kill between the info entry and the file's move leaves. Whether it got there.
bool killedAtRename(const QString& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        struct sigaction action = {};
        action.sa_handler = [](int) { ::raise(SIGSTOP); };
        ::sigaction(SIGSYS, &action, nullptr);
        if (!filterSyscall(__NR_renameat2, SECCOMP_RET_TRAP))
            ::_exit(2);
        moveToTrash(path);
        ::_exit(0);
    }
    if (child < 0)
        return false;
    int status = 0;
    QDeadlineTimer deadline(20000);
    pid_t seen = 0;
    while ((seen = ::waitpid(child, &status, WNOHANG | WUNTRACED)) == 0 && !deadline.hasExpired())
        QThread::msleep(5);
    const bool stopped = seen == child && WIFSTOPPED(status);
    ::kill(child, SIGKILL);
    if (seen == 0 || stopped)
        ::waitpid(child, &status, 0);
    return stopped;
}

// Every file under a folder, hidden ones included, relative to it.
QStringList filesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// By the name's own bytes: QFile would spoil a name that is not UTF-8.
QByteArray readAll(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QFile file;
    return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? file.readAll() : QByteArray();
}

bool exists(const QString& path)
{
    struct stat st;
    return lstatOk(path, st);
}

// The Path= line of an info entry, still percent-encoded.
QByteArray recordedPath(const QString& info)
{
    for (const QByteArray& line : readAll(info).split('\n')) {
        if (line.startsWith("Path="))
            return line.mid(5);
    }
    return {};
}
} // namespace

class TestTrash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void homeTrash_data();
    void homeTrash();
    void homeTrashIsTheGivenOne();
    void refusedAtOnce_data();
    void refusedAtOnce();
    void longName_data();
    void longName();
    void topdir_data();
    void topdir();
    void acrossMounts_data();
    void acrossMounts();
    void restoreOnlyThatFile_data();
    void restoreOnlyThatFile();
    void notUtf8Name();
    void fat();
    void killedMidway_data();
    void killedMidway();

private:
    QString dataHome() const { return m_home->filePath(QStringLiteral("data")); }
    QString homeTrash(const QString& sub) const { return dataHome() + QStringLiteral("/Trash/") + sub; }
    std::unique_ptr<TestDir> m_home;
    std::unique_ptr<TrashHomeScope> m_trashHome;
};

void TestTrash::init()
{
    // A data folder of its own for every test: a fresh home trash, made by the first call.
    m_home = std::make_unique<TestDir>();
    m_trashHome = std::make_unique<TrashHomeScope>(dataHome());
}

void TestTrash::cleanup()
{
    m_trashHome.reset();
    m_home.reset();
}

void TestTrash::homeTrash_data()
{
    // What lies at the name, and what the home trash holds under that name already.
    QTest::addColumn<QString>("kind");      // file, link, dangling, folder, gone
    QTest::addColumn<bool>("nameInTrash");  // the Trash holds a file of that name already
    QTest::addColumn<QString>("trashName"); // the name it gets there; empty: refused
    QTest::newRow("file") << "file" << false << "photo0001.jpg";
    QTest::newRow("file whose name the trash has") << "file" << true << "photo0001.2.jpg";
    QTest::newRow("link, as itself") << "link" << false << "photo0001.jpg";
    QTest::newRow("dangling link, as itself") << "dangling" << false << "photo0001.jpg";
    QTest::newRow("folder, refused") << "folder" << false << "";
    // Deleted meanwhile (by another computer, on a share): told apart from a refusal.
    QTest::newRow("already gone") << "gone" << false << "";
}

void TestTrash::homeTrash()
{
    QFETCH(QString, kind);
    QFETCH(bool, nameInTrash);
    QFETCH(QString, trashName);
    TestDir dir;
    const QString target = dir.filePath(QStringLiteral("photo0001.jpg"));
    const QString other = dir.createFile(QStringLiteral("other.jpg"), "other");
    if (kind == QLatin1String("file"))
        dir.createFile(QStringLiteral("photo0001.jpg"), "mine");
    else if (kind == QLatin1String("link"))
        QVERIFY(::symlink(native(other).constData(), native(target).constData()) == 0);
    else if (kind == QLatin1String("dangling"))
        QVERIFY(::symlink("nowhere.jpg", native(target).constData()) == 0);
    else if (kind == QLatin1String("folder"))
        dir.createFile(QStringLiteral("photo0001.jpg/inside.jpg"), "inside");
    if (nameInTrash) {
        QVERIFY(QDir().mkpath(homeTrash(QStringLiteral("files"))) &&
                QDir().mkpath(homeTrash(QStringLiteral("info"))));
        QFile earlier(homeTrash(QStringLiteral("files/photo0001.jpg")));
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
        QFile earlierInfo(homeTrash(QStringLiteral("info/photo0001.jpg.trashinfo")));
        QVERIFY(earlierInfo.open(QIODevice::WriteOnly) && earlierInfo.write("[Trash Info]\n") > 0);
    }
    const bool gone = kind == QLatin1String("gone");
    struct stat before;
    QCOMPARE(lstatOk(target, before), !gone);

    const ChildTrash child = trashInChild(target);
    QVERIFY2(child.finished, "the trash call did not return");
    const FileResult& result = child.result;
    QCOMPARE(alreadyGone(result), gone);
    if (trashName.isEmpty()) {
        QCOMPARE(result.fault, Fault::NotTrashed);
        QCOMPARE(result.error, gone ? ENOENT : EISDIR);
        QVERIFY(result.trashed.isEmpty());
        if (!gone)
            QCOMPARE(dir.read(QStringLiteral("photo0001.jpg/inside.jpg")), QByteArray("inside"));
        return;
    }
    QVERIFY2(result.ok(), qPrintable(QString::number(int(result.fault)) + QLatin1Char(' ') +
                                     qt_error_string(result.error)));
    QCOMPARE(result.trashed.path, homeTrash(QStringLiteral("files/") + trashName));
    QCOMPARE(result.trashed.info,
             homeTrash(QStringLiteral("info/") + trashName + QStringLiteral(".trashinfo")));
    struct stat moved;
    QVERIFY(!lstatOk(target, moved));
    // The very file (or link) moved, and the record says what it was on arrival.
    struct stat inTrash;
    QVERIFY(lstatOk(result.trashed.path, inTrash));
    QCOMPARE(inTrash.st_ino, before.st_ino);
    QCOMPARE(inTrash.st_mode, before.st_mode);
    QVERIFY(fileStamp(result.trashed.path) == result.trashed.stamp);
    QVERIFY(fileStamp(result.trashed.info) == result.trashed.infoStamp);
    if (nameInTrash)
        QCOMPARE(readAll(homeTrash(QStringLiteral("files/photo0001.jpg"))), QByteArray("earlier"));

    const QByteArray info = readAll(result.trashed.info);
    static const QRegularExpression shape(QStringLiteral(
        "^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$"));
    const QRegularExpressionMatch match = shape.match(QString::fromLatin1(info));
    QVERIFY2(match.hasMatch(), info.constData());
    QCOMPARE(QByteArray::fromPercentEncoding(match.captured(1).toLatin1()), native(target));
    struct stat infoSt;
    QVERIFY(lstatOk(result.trashed.info, infoSt));
    QCOMPARE(infoSt.st_mode & 0777, mode_t(0600));
}

void TestTrash::homeTrashIsTheGivenOne()
{
    // The environment of the process may say otherwise (a test before, a shell): the home Trash is
    // the one the program gave, and the environment's stays untouched.
    TestDir dir;
    const QString elsewhere = dir.mkdir(QStringLiteral("elsewhere"));
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("XDG_DATA_HOME", before);
        else
            qunsetenv("XDG_DATA_HOME");
    });
    qputenv("XDG_DATA_HOME", native(elsewhere));
    const QString file = dir.createFile(QStringLiteral("photo0001.jpg"), "mine");
    const FileResult result = moveToTrash(file);
    QVERIFY2(result.ok(), qPrintable(QString::number(result.error)));
    QCOMPARE(result.trashed.path, homeTrash(QStringLiteral("files/photo0001.jpg")));
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestTrash::refusedAtOnce_data()
{
    // The info entry or the file cannot be written: the call fails at once and the file stays.
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("error");
    QTest::newRow("info folder left by root") << "info" << EACCES;
    QTest::newRow("files folder left by root") << "files" << EACCES;
    QTest::newRow("no free inode") << "inodes" << ENOSPC;
    // Inodes to spare, but no block for the info entry's content.
    QTest::newRow("no free block") << "blocks" << ENOSPC;
    QTest::newRow("info entry not synced") << "sync" << EIO;
}

void TestTrash::refusedAtOnce()
{
    QFETCH(QString, cause);
    QFETCH(int, error);
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user and to mount");
    TestDir dir;
    const QByteArray data = patterned(70000, 'r');
    QString source;
    QString trash;
    uid_t user = 0;
    std::unique_ptr<OwnMount> mount;
    if (cause == QLatin1String("inodes") || cause == QLatin1String("blocks")) {
        // A file system of its own: with a handful of inodes, all taken but by the trash's folders;
        // or with room for a few files, all taken.
        const QString medium = dir.mkdir(QStringLiteral("medium"));
        mount = std::make_unique<OwnMount>(
            medium, cause == QLatin1String("inodes") ? "size=1m,nr_inodes=12" : "size=256k,nr_inodes=1000");
        if (!mount->ok())
            QSKIP("cannot mount a tmpfs here");
        trash = medium + QStringLiteral("/.Trash-0");
        QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")) &&
                QDir().mkpath(trash + QStringLiteral("/info")));
        source = dir.createFile(QStringLiteral("medium/photo0001.jpg"), data);
        if (cause == QLatin1String("blocks")) {
            const QString why = fillFileSystem(medium);
            QVERIFY2(why.isEmpty(), qPrintable(why));
        }
        for (int i = 0; cause == QLatin1String("inodes"); ++i) {
            const int fd = ::open(native(medium + QStringLiteral("/fill%1").arg(i)).constData(),
                                  O_CREAT | O_EXCL | O_WRONLY, 0600);
            if (fd < 0) {
                QCOMPARE(errno, ENOSPC);
                break;
            }
            ::close(fd);
        }
    } else if (cause == QLatin1String("sync")) {
        // The disk refuses to keep the info entry: the home trash, made by the call.
        source = dir.createFile(QStringLiteral("photo0001.jpg"), data);
        trash = dataHome() + QStringLiteral("/Trash");
    } else {
        // The user's own home trash, but one of its folders made by root and closed to the user.
        user = Nobody;
        QVERIFY(::chmod(native(dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(native(m_home->path()).constData(), 0755) == 0);
        const QString src = dir.mkdir(QStringLiteral("src"));
        source = dir.createFile(QStringLiteral("src/photo0001.jpg"), data);
        trash = dataHome() + QStringLiteral("/Trash");
        QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")) &&
                QDir().mkpath(trash + QStringLiteral("/info")));
        for (const QString& path : {src, source, dataHome(), trash, trash + QStringLiteral("/files"),
                                    trash + QStringLiteral("/info")})
            chownTree(path, Nobody);
        const QString closed = trash + QLatin1Char('/') + cause;
        chownTree(closed, 0);
        QVERIFY(::chmod(native(closed).constData(), 0500) == 0);
    }
    struct stat before;
    QVERIFY(lstatOk(source, before));

    const ChildTrash child = cause == QLatin1String("sync") ? trashInChild(source, 0, __NR_fsync, EIO)
                                                            : trashInChild(source, user);
    QVERIFY2(child.finished, "the trash call did not return");
    QCOMPARE(child.result.fault, Fault::NotTrashed);
    QCOMPARE(child.result.error, error);
    QVERIFY(child.result.trashed.isEmpty());
    // The file where it was, byte for byte, and nothing half made in the Trash.
    struct stat after;
    QVERIFY(lstatOk(source, after));
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(readAll(source), data);
    QCOMPARE(entries(trash + QStringLiteral("/files")), QList<QByteArray>());
    QCOMPARE(entries(trash + QStringLiteral("/info")), QList<QByteArray>());
    QCOMPARE(filesUnder(trash), QStringList());
}

void TestTrash::longName_data()
{
    // A name near the limit leaves no room for ".trashinfo": the trash name is cut, in whole
    // characters, and the file comes back under its own name.
    QTest::addColumn<QString>("name");
    QTest::newRow("250 ASCII bytes") << QString(246, QLatin1Char('a')) + QStringLiteral(".jpg");
    // 246 bytes of kana before the extension: a cut at 241 bytes would split a character.
    QTest::newRow("250 bytes of kana") << QString(82, QChar(0x3042)) + QStringLiteral(".jpg");
    QTest::newRow("255 bytes, no extension") << QString(255, QLatin1Char('b'));
}

void TestTrash::longName()
{
    QFETCH(QString, name);
    QVERIFY(native(name).size() >= 246 && native(name).size() <= 255);
    TestDir dir;
    const QByteArray data = patterned(5000, 'l');
    const QString source = dir.createFile(name, data);
    QCOMPARE(readAll(source), data);

    // Twice the same name: the second needs a number as well as the cut.
    QList<TrashEntry> trashed;
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            dir.createFile(name, data + "2");
        const ChildTrash child = trashInChild(source);
        QVERIFY2(child.finished, "the trash call did not return");
        const FileResult& result = child.result;
        if (!result.ok()) {
            // Failing at once is allowed; losing the file is not.
            QCOMPARE(result.error, ENAMETOOLONG);
            QCOMPARE(readAll(source), round == 0 ? data : data + "2");
            return;
        }
        const QByteArray infoName = native(QFileInfo(result.trashed.info).fileName());
        QVERIFY(infoName.size() <= NAME_MAX);
        QVERIFY(infoName.endsWith(".trashinfo"));
        const QByteArray trashName = native(QFileInfo(result.trashed.path).fileName());
        QCOMPARE(trashName + ".trashinfo", infoName);
        // Cut in whole characters: still UTF-8, and the extension kept.
        QCOMPARE(QString::fromUtf8(trashName).toUtf8(), trashName);
        QVERIFY(!NativeName::decode(trashName).contains(QChar(0xFFFD)));
        if (name.endsWith(QLatin1String(".jpg")))
            QVERIFY2(trashName.endsWith(".jpg"), trashName.constData());
        QCOMPARE(readAll(result.trashed.path), round == 0 ? data : data + "2");
        QCOMPARE(QByteArray::fromPercentEncoding(recordedPath(result.trashed.info)), native(source));
        trashed << result.trashed;
    }
    QVERIFY(trashed.at(0).path != trashed.at(1).path);
    const FileResult back = restoreFromTrash(trashed.at(0), source);
    QVERIFY(back.ok());
    QCOMPARE(readAll(source), data);
    QVERIFY(!exists(trashed.at(0).info));
    QCOMPARE(readAll(trashed.at(1).path), data + "2");
}

void TestTrash::topdir_data()
{
    // Another file system (a tmpfs mounted at "medium"): its trash at its top, only where no other
    // user can have put it. theirs: a folder of another user on the medium, where a planted link
    // leads. used: the trash folder the file must go to, relative to the top; empty: none may be used.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("used");
    QTest::newRow("nothing there yet") << ""
                                       << ".Trash-0";
    QTest::newRow(".Trash-0: a link to another user's folder") << "own-link"
                                                               << "";
    QTest::newRow(".Trash-0: another user's folder") << "own-theirs"
                                                     << "";
    QTest::newRow(".Trash with the sticky bit") << "shared"
                                                << ".Trash/0";
    QTest::newRow(".Trash with the sticky bit, 0 made already") << "shared+mine"
                                                                << ".Trash/0";
    QTest::newRow(".Trash without the sticky bit") << "shared-unsticky"
                                                   << ".Trash-0";
    QTest::newRow(".Trash a link to a sticky folder") << "shared-link"
                                                      << ".Trash-0";
    QTest::newRow(".Trash/0 another user's folder") << "shared+theirs"
                                                    << ".Trash-0";
    QTest::newRow(".Trash/0 a link") << "shared+link"
                                     << ".Trash-0";
    QTest::newRow(".Trash without the sticky bit, .Trash-0 another user's") << "shared-unsticky,own-theirs"
                                                                            << "";
    // A link is refused even to a folder of the user's own (one root owns, for root).
    QTest::newRow(".Trash-0: a link to a folder of the user's own") << "own-link-mine"
                                                                    << "";
    QTest::newRow(".Trash-0/info: a link to a folder of the user's own") << "own-info-link-mine"
                                                                         << "";
    QTest::newRow(".Trash/0 a link to a folder of the user's own") << "shared+link-mine"
                                                                   << ".Trash-0";
}

void TestTrash::topdir()
{
    QFETCH(QString, setup);
    QFETCH(QString, used);
    if (::geteuid() != 0)
        QSKIP("needs root to mount and to give folders to another user");
    QCOMPARE(::getuid(), uid_t(0));
    TestDir dir;
    const QString medium = dir.mkdir(QStringLiteral("medium"));
    Tmpfs tmpfs(medium, 4096);
    if (!tmpfs.ok())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + tmpfs.error()));
    const QString theirs = dir.mkdir(QStringLiteral("medium/theirs"));
    QVERIFY(QDir().mkpath(theirs + QStringLiteral("/files")) &&
            QDir().mkpath(theirs + QStringLiteral("/info")));
    for (const QString& path :
         {theirs, theirs + QStringLiteral("/files"), theirs + QStringLiteral("/info")}) {
        chownTree(path, Nobody);
        QVERIFY(::chmod(native(path).constData(), 0777) == 0);
    }
    // Where a planted link of the user's own leads.
    const QString mine = dir.mkdir(QStringLiteral("medium/mine"));
    QVERIFY(QDir().mkpath(mine + QStringLiteral("/files")) && QDir().mkpath(mine + QStringLiteral("/info")));
    const QString shared = medium + QStringLiteral("/.Trash");
    const QString own = medium + QStringLiteral("/.Trash-0");
    const QStringList steps = setup.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        if (step == QLatin1String("own-link")) {
            QVERIFY(::symlink(native(theirs).constData(), native(own).constData()) == 0);
        } else if (step == QLatin1String("own-link-mine")) {
            QVERIFY(::symlink(native(mine).constData(), native(own).constData()) == 0);
        } else if (step == QLatin1String("own-info-link-mine")) {
            QVERIFY(QDir().mkpath(own + QStringLiteral("/files")));
            QVERIFY(::symlink(native(mine + QStringLiteral("/info")).constData(),
                              native(own + QStringLiteral("/info")).constData()) == 0);
        } else if (step == QLatin1String("own-theirs")) {
            QVERIFY(QDir().mkpath(own + QStringLiteral("/files")) &&
                    QDir().mkpath(own + QStringLiteral("/info")));
            for (const QString& path : {own, own + QStringLiteral("/files"), own + QStringLiteral("/info")}) {
                chownTree(path, Nobody);
                QVERIFY(::chmod(native(path).constData(), 0777) == 0);
            }
        } else if (step.startsWith(QLatin1String("shared"))) {
            const QString kind = step.section(QLatin1Char('+'), 0, 0);
            const QString uidKind = step.section(QLatin1Char('+'), 1);
            if (kind == QLatin1String("shared-link")) {
                const QString real = dir.mkdir(QStringLiteral("medium/real-shared"));
                QVERIFY(::chmod(native(real).constData(), 01777) == 0);
                QVERIFY(::symlink(native(real).constData(), native(shared).constData()) == 0);
                continue;
            }
            QVERIFY(QDir().mkpath(shared));
            QVERIFY(::chmod(native(shared).constData(), kind == QLatin1String("shared") ? 01777 : 0777) == 0);
            const QString uidFolder = shared + QStringLiteral("/0");
            if (uidKind == QLatin1String("mine")) {
                QVERIFY(QDir().mkpath(uidFolder));
            } else if (uidKind == QLatin1String("theirs")) {
                QVERIFY(QDir().mkpath(uidFolder + QStringLiteral("/files")) &&
                        QDir().mkpath(uidFolder + QStringLiteral("/info")));
                for (const QString& path :
                     {uidFolder, uidFolder + QStringLiteral("/files"), uidFolder + QStringLiteral("/info")}) {
                    chownTree(path, Nobody);
                    QVERIFY(::chmod(native(path).constData(), 0777) == 0);
                }
            } else if (uidKind == QLatin1String("link")) {
                QVERIFY(::symlink(native(theirs).constData(), native(uidFolder).constData()) == 0);
            } else if (uidKind == QLatin1String("link-mine")) {
                QVERIFY(::symlink(native(mine).constData(), native(uidFolder).constData()) == 0);
            }
        }
    }
    const QByteArray data = patterned(20000, 't');
    const QString source = dir.createFile(QStringLiteral("medium/photos/photo0001.jpg"), data);

    const ChildTrash child = trashInChild(source);
    QVERIFY2(child.finished, "the trash call did not return");
    const FileResult& result = child.result;
    // Whatever happens, nothing reaches the other user's folder.
    QCOMPARE(entries(theirs + QStringLiteral("/files")), QList<QByteArray>());
    QCOMPARE(entries(theirs + QStringLiteral("/info")), QList<QByteArray>());
    QCOMPARE(filesUnder(mine), QStringList());
    if (used.isEmpty()) {
        QCOMPARE(result.fault, Fault::TrashUnavailable);
        QVERIFY(!alreadyGone(result));
        QVERIFY(result.trashed.isEmpty());
        QCOMPARE(readAll(source), data);
        return;
    }
    QVERIFY2(result.ok(), qPrintable(QString::number(int(result.fault)) + QLatin1Char(' ') +
                                     qt_error_string(result.error)));
    const QString trash = medium + QLatin1Char('/') + used;
    QCOMPARE(result.trashed.path, trash + QStringLiteral("/files/photo0001.jpg"));
    QCOMPARE(result.trashed.info, trash + QStringLiteral("/info/photo0001.jpg.trashinfo"));
    QCOMPARE(readAll(result.trashed.path), data);
    QVERIFY(!exists(source));
    // Relative to the top of the medium.
    QCOMPARE(recordedPath(result.trashed.info), QByteArray("photos/photo0001.jpg"));
    // A trash folder this call made is the user's alone.
    struct stat st;
    QVERIFY(lstatOk(trash, st));
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, uid_t(0));
    if (setup.isEmpty())
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    // A shared .Trash that fails the checks is not written into either.
    if (used != QLatin1String(".Trash/0") && !setup.contains(QLatin1Char('+')))
        QVERIFY(!QFileInfo::exists(shared + QStringLiteral("/0")));
}

void TestTrash::acrossMounts_data()
{
    // A rename never crosses a mount, even one on the same file system: the trash is the one at the top
    // of the file's own mount, and one a rename cannot reach hands over to the next. All paths are
    // relative to the test's folder; "medium" is a tmpfs of its own. source: the file's folder;
    // used: the trash it must reach; passed: a trash tried first, which must hold nothing after.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("passed");
    QTest::newRow("a folder of the home trash's file system, bound elsewhere") << "bind-home"
                                                                               << "bound"
                                                                               << "bound/.Trash-0"
                                                                               << "";
    // The mount table writes the space as \040.
    QTest::newRow("the same, its name with a space") << "bind-home"
                                                     << "bound folder"
                                                     << "bound folder/.Trash-0"
                                                     << "";
    QTest::newRow("a folder of the medium, bound inside the medium") << "bind-medium"
                                                                     << "medium/sub/bound"
                                                                     << "medium/sub/bound/.Trash-0"
                                                                     << "";
    QTest::newRow(".Trash/0 another file system: .Trash-0") << "shared-mounted"
                                                            << "medium/photos"
                                                            << "medium/.Trash-0"
                                                            << "";
    QTest::newRow(".Trash/0 a folder of the medium bound there: .Trash-0") << "shared-bound"
                                                                           << "medium/photos"
                                                                           << "medium/.Trash-0"
                                                                           << "medium/elsewhere";
}

void TestTrash::acrossMounts()
{
    QFETCH(QString, setup);
    QFETCH(QString, source);
    QFETCH(QString, used);
    QFETCH(QString, passed);
    if (::geteuid() != 0)
        QSKIP("needs root to mount");
    TestDir dir;
    if (deviceOfPath(dir.path()) != deviceOfPath(m_home->path()))
        QSKIP("the test folders and the home trash are on different file systems here");
    std::list<BindMount> binds;
    std::unique_ptr<Tmpfs> medium;
    std::unique_ptr<Tmpfs> other;
    if (setup == QLatin1String("bind-home")) {
        binds.emplace_back(dir.mkdir(QStringLiteral("real")), dir.mkdir(source));
    } else {
        medium = std::make_unique<Tmpfs>(dir.mkdir(QStringLiteral("medium")), 4096);
        if (!medium->ok())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + medium->error()));
        if (setup == QLatin1String("bind-medium")) {
            binds.emplace_back(dir.mkdir(QStringLiteral("medium/real")),
                               dir.mkdir(QStringLiteral("medium/sub/bound")));
        } else {
            const QString shared = dir.mkdir(QStringLiteral("medium/.Trash"));
            QVERIFY(::chmod(native(shared).constData(), 01777) == 0);
            const QString mine = dir.mkdir(QStringLiteral("medium/.Trash/0"));
            if (setup == QLatin1String("shared-mounted")) {
                other = std::make_unique<Tmpfs>(mine, 1024);
                QVERIFY(other->ok());
            } else {
                binds.emplace_back(dir.mkdir(QStringLiteral("medium/elsewhere")), mine);
            }
        }
    }
    for (const BindMount& bind : binds)
        QVERIFY(bind.ok());
    const QByteArray data = patterned(10000, 'b');
    const QString file = dir.createFile(source + QStringLiteral("/photo0001.jpg"), data);
    struct stat before;
    QVERIFY(lstatOk(file, before));

    const ChildTrash child = trashInChild(file);
    QVERIFY2(child.finished, "the trash call did not return");
    const FileResult& result = child.result;
    QVERIFY2(result.ok(), qPrintable(QString::number(int(result.fault)) + QLatin1Char(' ') +
                                     qt_error_string(result.error)));
    const QString trash = dir.filePath(used);
    QCOMPARE(result.trashed.path, trash + QStringLiteral("/files/photo0001.jpg"));
    QCOMPARE(result.trashed.info, trash + QStringLiteral("/info/photo0001.jpg.trashinfo"));
    struct stat inTrash;
    QVERIFY(lstatOk(result.trashed.path, inTrash));
    QCOMPARE(inTrash.st_ino, before.st_ino);
    QVERIFY(!exists(file));
    // Relative to the top of the mount.
    QCOMPARE(QByteArray::fromPercentEncoding(recordedPath(result.trashed.info)),
             native(QDir(QFileInfo(trash).path()).relativeFilePath(file)));
    if (!passed.isEmpty())
        QCOMPARE(filesUnder(dir.filePath(passed)), QStringList());
    // Nothing of it in the home trash.
    QCOMPARE(filesUnder(dataHome()), QStringList());

    const FileResult back = restoreFromTrash(result.trashed, file);
    QVERIFY2(back.ok(),
             qPrintable(QString::number(int(back.fault)) + QLatin1Char(' ') + qt_error_string(back.error)));
    QCOMPARE(readAll(file), data);
}

void TestTrash::restoreOnlyThatFile_data()
{
    // What became of the trashed file before the undo brings it back.
    QTest::addColumn<QString>("since");
    QTest::addColumn<bool>("ok");
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("trash emptied") << "emptied" << false;
    QTest::newRow("another file under the same trash name") << "replaced" << false;
    QTest::newRow("file changed in the trash") << "changed" << false;
    QTest::newRow("info entry gone") << "info-gone" << false;
    QTest::newRow("info entry of another file") << "info-other" << false;
}

void TestTrash::restoreOnlyThatFile()
{
    QFETCH(QString, since);
    QFETCH(bool, ok);
    TestDir dir;
    const QString name = dir.createFile(QStringLiteral("photo0001.jpg"), "mine");
    const FileResult trashed = moveToTrash(name);
    QVERIFY(trashed.ok());
    const TrashEntry& entry = trashed.trashed;
    QVERIFY(exists(entry.path) && exists(entry.info));
    const QByteArray theirInfo =
        "[Trash Info]\nPath=" + native(dir.filePath(QStringLiteral("elsewhere.jpg"))) +
        "\nDeletionDate=2020-01-01T00:00:00\n";
    const auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (since == QLatin1String("emptied") || since == QLatin1String("replaced")) {
        const QByteArray ours = readAll(entry.info);
        QVERIFY(QFile::remove(entry.path) && QFile::remove(entry.info));
        if (since == QLatin1String("replaced")) {
            // Another file trashed since under the same name, from the same place.
            QVERIFY(writeFile(entry.path, "theirs"));
            // Its info entry says what ours said: only what the files are tells them apart.
            QVERIFY(writeFile(entry.info, ours));
        }
    } else if (since == QLatin1String("changed")) {
        QFile file(entry.path);
        QVERIFY(file.open(QIODevice::Append) && file.write(" and more") > 0);
    } else if (since == QLatin1String("info-gone")) {
        QVERIFY(QFile::remove(entry.info));
    } else if (since == QLatin1String("info-other")) {
        QVERIFY(QFile::remove(entry.info));
        QVERIFY(writeFile(entry.info, theirInfo));
    }
    const QByteArray inTrash = readAll(entry.path);
    const QByteArray info = readAll(entry.info);

    const FileResult result = restoreFromTrash(entry, name);
    QCOMPARE(result.ok(), ok);
    if (ok) {
        QCOMPARE(readAll(name), QByteArray("mine"));
        QVERIFY(!exists(entry.path));
        QVERIFY(!exists(entry.info));
        QVERIFY(fileStamp(name) == result.written);
        return;
    }
    QCOMPARE(result.fault, Fault::NotInTrash);
    // Nothing moved: the name still free, whatever lies in the Trash as it was.
    QVERIFY(!exists(name));
    QCOMPARE(exists(entry.path), !inTrash.isEmpty());
    QCOMPARE(readAll(entry.path), inTrash);
    QCOMPARE(readAll(entry.info), info);
}

void TestTrash::notUtf8Name()
{
    TestDir dir;
    // "café.jpg" in Latin-1: the byte E9 is no UTF-8.
    const QByteArray raw = native(dir.path()) + "/caf\xe9.jpg";
    const QString name = NativeName::decode(raw);
    // QTemporaryDir cannot remove such names itself.
    const auto tidy = qScopeGuard([&] {
        for (const QByteArray& left : {raw, native(homeTrash(QStringLiteral("files/"))) + "caf\xe9.jpg",
                                       native(homeTrash(QStringLiteral("info/"))) + "caf\xe9.jpg.trashinfo"})
            ::unlink(left.constData());
    });
    {
        const int fd = ::open(raw.constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "latin", 5), ssize_t(5));
        ::close(fd);
    }
    const ChildTrash child = trashInChild(name);
    QVERIFY2(child.finished, "the trash call did not return");
    const FileResult& result = child.result;
    QVERIFY2(result.ok(), qPrintable(qt_error_string(result.error)));
    QVERIFY(native(result.trashed.path).endsWith("/files/caf\xe9.jpg"));
    // The raw byte, percent-encoded.
    QVERIFY2(recordedPath(result.trashed.info).endsWith("/caf%E9.jpg"),
             recordedPath(result.trashed.info).constData());
    struct stat st;
    QVERIFY(::lstat(raw.constData(), &st) != 0);

    const FileResult back = restoreFromTrash(result.trashed, name);
    QVERIFY2(back.ok(), qPrintable(qt_error_string(back.error)));
    QCOMPARE(readAll(name), QByteArray("latin"));
    QVERIFY(::lstat(raw.constData(), &st) == 0);
    QVERIFY(!exists(result.trashed.info));
}

void TestTrash::fat()
{
    // A FAT medium (through FUSE): no RENAME_NOREPLACE and no hard links, so the claims take the
    // locked fallback. Two files of one name go to the Trash one after the other and come back in
    // turn; the second cannot while the first holds the name.
    TestDir dir;
    const QString point = dir.mkdir(QStringLiteral("fat"));
    FatMount fat(dir.filePath(QStringLiteral("fat.img")), point);
    if (!fat.ok())
        QSKIP(qPrintable(fat.error()));
    const QString name = point + QStringLiteral("/photo0001.jpg");
    QList<TrashEntry> trashed;
    for (const QByteArray& data : {QByteArray("first"), QByteArray("second")}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
        file.close();
        const ChildTrash child = trashInChild(name);
        QVERIFY2(child.finished, "the trash call did not return");
        QVERIFY2(child.result.ok(), qPrintable(qt_error_string(child.result.error)));
        QVERIFY2(child.result.trashed.path.startsWith(point + QStringLiteral("/.Trash-")),
                 qPrintable(child.result.trashed.path));
        QCOMPARE(readAll(child.result.trashed.path), data);
        QVERIFY(!exists(name));
        trashed << child.result.trashed;
    }
    QVERIFY(trashed.at(0).path != trashed.at(1).path);
    QCOMPARE(recordedPath(trashed.at(1).info), QByteArray("photo0001.jpg"));

    // FUSE may number a file anew when it is looked up again: there the size, the time and the info
    // entry's content identify it.
    TrashEntry renumbered = trashed.at(0);
    renumbered.stamp.id.inode += 1000;
    renumbered.infoStamp.id.inode += 1000;
    const FileResult first = restoreFromTrash(renumbered, name);
    QVERIFY2(first.ok(),
             qPrintable(QString::number(int(first.fault)) + QLatin1Char(' ') + qt_error_string(first.error)));
    QCOMPARE(readAll(name), QByteArray("first"));
    QVERIFY(!exists(trashed.at(0).info));

    const FileResult second = restoreFromTrash(trashed.at(1), name);
    QVERIFY(!second.ok());
    QCOMPARE(second.error, EEXIST);
    QCOMPARE(readAll(name), QByteArray("first"));
    QCOMPARE(readAll(trashed.at(1).path), QByteArray("second"));
    QVERIFY(exists(trashed.at(1).info));

    QVERIFY(QFile::remove(name));
    const FileResult again = restoreFromTrash(trashed.at(1), name);
    QVERIFY(again.ok());
    QCOMPARE(readAll(name), QByteArray("second"));
}

void TestTrash::killedMidway_data()
{
    // A run killed after the info entry was written and before its file went to the Trash. The next
    // use of the Trash clears the entry once no run can still be on its way with it; an entry whose
    // file did arrive stays, and so does another program's, even without its file.
    QTest::addColumn<QString>("medium"); // home: the home trash; fat: FAT through FUSE, without hard links
    QTest::addColumn<bool>("old");       // the left-over is older than a run can take
    QTest::addColumn<bool>("arrived");   // the file reached files/ before the kill after all
    QTest::addColumn<bool>("left");      // the entry is still there after the next use
    QTest::newRow("old, the file never went") << "home" << true << false << false;
    QTest::newRow("fresh, the file never went") << "home" << false << false << true;
    QTest::newRow("old, the file went") << "home" << true << true << true;
    QTest::newRow("FAT: old, the file never went") << "fat" << true << false << false;
}

void TestTrash::killedMidway()
{
    QFETCH(QString, medium);
    QFETCH(bool, old);
    QFETCH(bool, arrived);
    QFETCH(bool, left);
    TestDir dir;
    std::unique_ptr<FatMount> fat;
    QString folder = dir.path();
    QString trash = homeTrash(QString()).chopped(1);
    if (medium == QLatin1String("fat")) {
        folder = dir.mkdir(QStringLiteral("fat"));
        fat = std::make_unique<FatMount>(dir.filePath(QStringLiteral("fat.img")), folder);
        if (!fat->ok())
            QSKIP(qPrintable(fat->error()));
        trash = folder + QStringLiteral("/.Trash-0");
    }
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")) &&
            QDir().mkpath(trash + QStringLiteral("/info")));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // Another program's entry whose file is gone: never this program's to clear.
    const QString theirs = trash + QStringLiteral("/info/theirs.jpg.trashinfo");
    QVERIFY(write(theirs, "[Trash Info]\nPath=theirs.jpg\nDeletionDate=2020-01-01T00:00:00\n"));
    const QByteArray data = patterned(3000, 'k');
    const QString source = folder + QStringLiteral("/photo0001.jpg");
    QVERIFY(write(source, data));
    const QString info = trash + QStringLiteral("/info/photo0001.jpg.trashinfo");
    const QString inTrash = trash + QStringLiteral("/files/photo0001.jpg");

    QVERIFY2(killedAtRename(source), "the run did not reach its rename");
    QVERIFY2(readAll(info).contains("\nDeletionDate="), "the run did not write its entry");
    QCOMPARE(readAll(source), data);
    QVERIFY(!exists(inTrash));
    if (arrived)
        QVERIFY(::rename(native(source).constData(), native(inTrash).constData()) == 0);
    const time_t ago = ::time(nullptr) - 10 * 60;
    const struct timespec times[2] = {{ago, 0}, {ago, 0}};
    for (const QString& file : filesUnder(trash)) {
        if (old || file == QLatin1String("info/theirs.jpg.trashinfo"))
            QVERIFY(::utimensat(AT_FDCWD, native(trash + QLatin1Char('/') + file).constData(), times,
                                AT_SYMLINK_NOFOLLOW) == 0);
    }

    // The next use of the Trash.
    const QString other = folder + QStringLiteral("/other.jpg");
    QVERIFY(write(other, "other"));
    const ChildTrash next = trashInChild(other);
    QVERIFY2(next.finished, "the trash call did not return");
    QVERIFY2(next.result.ok(), qPrintable(qt_error_string(next.result.error)));
    QCOMPARE(next.result.trashed.path, trash + QStringLiteral("/files/other.jpg"));
    QCOMPARE(exists(info), left);
    QVERIFY(exists(theirs));
    QCOMPARE(readAll(arrived ? inTrash : source), data);
    if (!left) {
        // Nothing else of the killed run either.
        QCOMPARE(filesUnder(trash),
                 QStringList({QStringLiteral("files/other.jpg"), QStringLiteral("info/other.jpg.trashinfo"),
                              QStringLiteral("info/theirs.jpg.trashinfo")}));
    }
}

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
