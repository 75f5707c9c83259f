// The file operations on their own: media without permissions or letter case (FAT through FUSE),
// what a copy and a move keep (special bits, owner, ACL, capabilities, xattrs, holes), links as
// sources, and the progress that can stop a copy. Mounts and owners need root; such cases say so
// when they skip.
#include "CopyOrMove.h"
#include "EngineHooks.h"
#include "FileCopy.h"
#include "TestDir.h"
#include "TestMounts.h"
#include "Texts.h"
#include "TrashHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

Q_DECLARE_METATYPE(Fault)

namespace {
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

struct stat statOf(const QString& path)
{
    struct stat st;
    std::memset(&st, 0, sizeof st);
    ::lstat(native(path).constData(), &st);
    return st;
}

QByteArray xattr(const QString& path, const char* name)
{
    QByteArray value(4096, Qt::Uninitialized);
    const ssize_t n = ::lgetxattr(native(path).constData(), name, value.data(), value.size());
    return n < 0 ? QByteArray() : value.left(n);
}

// An access ACL as the kernel stores it: the owner may read and write, user 1234 too, the owning
// group only read; the mask allows read and write, so the group bits of the mode say rw.
QByteArray accessAcl()
{
    struct Entry
    {
        quint16 tag, perm;
        quint32 id;
    };
    const Entry entries[] = {{0x01, 6, 0xffffffff},
                             {0x02, 6, 1234},
                             {0x04, 4, 0xffffffff},
                             {0x10, 6, 0xffffffff},
                             {0x20, 0, 0xffffffff}};
    QByteArray bytes;
    const quint32 version = 2;
    bytes.append(reinterpret_cast<const char*>(&version), 4);
    for (const Entry& e : entries) {
        bytes.append(reinterpret_cast<const char*>(&e.tag), 2);
        bytes.append(reinterpret_cast<const char*>(&e.perm), 2);
        bytes.append(reinterpret_cast<const char*>(&e.id), 4);
    }
    return bytes;
}

// File capabilities (version 2): permitted cap_net_bind_service, effective.
QByteArray capability()
{
    const quint32 words[5] = {0x02000001, 1u << 10, 0, 0, 0};
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words);
}

// Names of everything directly in a folder, hidden ones too.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList temporaries(const QString& folder)
{
    return entries(folder).filter(QStringLiteral(".mavelor-"));
}

// What a card or a USB bridge may do without an error: one byte of the copy, in its middle, is not
// what was written, and nothing else tells. Through the page cache with the times put back, and
// synced, so that the medium holds it.
void flipMiddleByte(const QByteArray& copy)
{
    const int fd = ::open(copy.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY2(fd >= 0, qPrintable(qt_error_string(errno)));
    struct stat st;
    char byte = 0;
    QVERIFY(::fstat(fd, &st) == 0 && st.st_size > 0);
    QCOMPARE(::pread(fd, &byte, 1, st.st_size / 2), ssize_t(1));
    byte ^= 0x20;
    QCOMPARE(::pwrite(fd, &byte, 1, st.st_size / 2), ssize_t(1));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    QCOMPARE(::futimens(fd, times), 0);
    QCOMPARE(::fsync(fd), 0);
    ::close(fd);
}

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void fat_data();
    void fat();
    void fatFull_data();
    void fatFull();
    void fatSameFile_data();
    void fatSameFile();
    void moveOntoOwnName_data();
    void moveOntoOwnName();
    void keeps_data();
    void keeps();
    void sparse_data();
    void sparse();
    void holesOntoFat_data();
    void holesOntoFat();
    void linkSource_data();
    void linkSource();
    void progress_data();
    void progress();
    void readBack_data();
    void readBack();
    void cancelDuringReadBack_data();
    void cancelDuringReadBack();
    void anotherWriter_data();
    void anotherWriter();

private:
    QTemporaryDir m_dataHome;
    std::unique_ptr<TrashHomeScope> m_trashHome;
};

void TestFileOps::init()
{
    // Anything that goes to the Trash goes to one made for the test.
    QVERIFY(m_dataHome.isValid());
    m_trashHome = std::make_unique<TrashHomeScope>(m_dataHome.path());
}

void TestFileOps::fat_data()
{
    // layout: into the FAT medium, out of it, or within it. targetName: the new name.
    // existing: a file already on the medium under that name (another letter case counts).
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("ok");
    for (const bool move : {false, true}) {
        const char* mode = move ? "move" : "copy";
        QTest::addRow("%s into FAT", mode) << "into" << move << "photo0001.jpg" << QString() << true;
        QTest::addRow("%s out of FAT", mode) << "out" << move << "photo0001.jpg" << QString() << true;
        QTest::addRow("%s within FAT", mode) << "within" << move << "photo0001.jpg" << QString() << true;
        QTest::addRow("%s within FAT over a name in other letters", mode)
            << "within" << move << "photo0013.jpg"
            << "PHOTO0013.JPG" << true;
        for (const char* bad : {":", "?", "*", "\"", "<", ">", "|"}) {
            QTest::addRow("%s into FAT, fixed part with %s", mode, bad)
                << "into" << move << QStringLiteral("a%1b0001.jpg").arg(QLatin1String(bad)) << QString()
                << false;
        }
        QTest::addRow("%s into FAT over a name in other letters", mode) << "into" << move << "photo0013.jpg"
                                                                        << "PHOTO0013.JPG" << true;
        QTest::addRow("%s into FAT over the same name", mode) << "into" << move << "photo0013.jpg"
                                                              << "photo0013.jpg" << true;
    }
}

void TestFileOps::fat()
{
    QFETCH(QString, layout);
    QFETCH(bool, move);
    QFETCH(QString, targetName);
    QFETCH(QString, existing);
    QFETCH(bool, ok);

    TestDir dir;
    const QString fat = dir.mkdir(QStringLiteral("fat"));
    FatMount mount(dir.filePath(QStringLiteral("fat.img")), fat);
    if (!mount.ok())
        QSKIP(qPrintable(QStringLiteral("no FAT medium through FUSE: ") + mount.error()));
    const QString home = dir.mkdir(QStringLiteral("home"));

    const QByteArray data = patterned(3 * 1024 * 1024 + 17, 'p');
    const QByteArray old = patterned(5000, 'o');
    const bool into = layout == QLatin1String("into");
    const bool within = layout == QLatin1String("within");
    const QString source = (into ? home : fat) + QStringLiteral("/IMG_0001.JPG");
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    }
    if (!existing.isEmpty()) {
        QFile file(fat + QLatin1Char('/') + existing);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    }
    const QString targetFolder = into || within ? fat : home;
    const QStringList before = entries(targetFolder);
    const QString target = targetFolder + QLatin1Char('/') + targetName;

    const FileResult result = move ? moveFile(source, target, ExistingTarget::ToTrash)
                                   : copyFile(source, target, ExistingTarget::ToTrash);
    QVERIFY2(result.ok() == ok, qPrintable(Texts::fault(result)));
    if (!ok) {
        // The system's reason, and nothing touched.
        QVERIFY(result.error != 0);
        QVERIFY(!Texts::fault(result).isEmpty());
        QCOMPARE(entries(targetFolder), before);
        QCOMPARE(checksum(dir.read(QStringLiteral("home/IMG_0001.JPG"))), checksum(data));
        return;
    }
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(checksum(copy.readAll()), checksum(data));
    QCOMPARE(QFileInfo::exists(source), !move);
    if (!move) {
        QFile kept(source);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(checksum(kept.readAll()), checksum(data));
    }
    QVERIFY(temporaries(fat).isEmpty());
    if (existing.isEmpty()) {
        QVERIFY(result.trashed.isEmpty());
        return;
    }
    // One file of that name on the medium (letter case ignored), and the earlier one in the Trash.
    QStringList named;
    for (const QString& name : entries(fat)) {
        if (name.compare(targetName, Qt::CaseInsensitive) == 0)
            named << name;
    }
    QCOMPARE(named.size(), 1);
    QVERIFY(!result.trashed.isEmpty());
    QFile trashed(result.trashed.path);
    QVERIFY2(trashed.open(QIODevice::ReadOnly), qPrintable(result.trashed.path));
    QCOMPARE(checksum(trashed.readAll()), checksum(old));
}

void TestFileOps::fatFull_data()
{
    copyAndMoveRows();
}

void TestFileOps::fatFull()
{
    // A card too small for the file: the item fails with the system's reason, the half-written
    // temporary goes, the source stays.
    QFETCH(bool, move);
    TestDir dir;
    const QString fat = dir.mkdir(QStringLiteral("fat"));
    FatMount mount(dir.filePath(QStringLiteral("fat.img")), fat, 2);
    if (!mount.ok())
        QSKIP(qPrintable(QStringLiteral("no FAT medium through FUSE: ") + mount.error()));
    const QByteArray data = patterned(4 * 1024 * 1024, 'f');
    const QString source = dir.createFile(QStringLiteral("src/IMG_0001.JPG"), data);
    const QString target = fat + QStringLiteral("/photo0001.jpg");
    const FileResult result = move ? moveFile(source, target, ExistingTarget::ToTrash)
                                   : copyFile(source, target, ExistingTarget::ToTrash);
    QVERIFY(!result.ok());
    QVERIFY2(result.error != 0 && !Texts::fault(result).isEmpty(), qPrintable(Texts::fault(result)));
    QCOMPARE(entries(fat), QStringList());
    QCOMPARE(checksum(dir.read(QStringLiteral("src/IMG_0001.JPG"))), checksum(data));
}

void TestFileOps::fatSameFile_data()
{
    copyAndMoveRows();
}

void TestFileOps::fatSameFile()
{
    // PHOTO0013.JPG to photo0013.jpg on a medium that ignores letter case: one file under both
    // names. A move gives it the new spelling; a copy has nothing to do; neither loses it.
    QFETCH(bool, move);
    TestDir dir;
    const QString fat = dir.mkdir(QStringLiteral("fat"));
    FatMount mount(dir.filePath(QStringLiteral("fat.img")), fat);
    if (!mount.ok())
        QSKIP(qPrintable(QStringLiteral("no FAT medium through FUSE: ") + mount.error()));
    const QByteArray data = patterned(70000, 's');
    {
        QFile file(fat + QStringLiteral("/PHOTO0013.JPG"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    }
    const QString source = fat + QStringLiteral("/PHOTO0013.JPG");
    const QString target = fat + QStringLiteral("/photo0013.jpg");
    const FileResult result = move ? moveFile(source, target, ExistingTarget::ToTrash)
                                   : copyFile(source, target, ExistingTarget::ToTrash);
    QVERIFY2(result.ok(), qPrintable(Texts::fault(result)));
    QVERIFY(result.trashed.isEmpty());
    // A copy wrote nothing and says so: the batch counts it as the same file.
    QCOMPARE(result.same, !move);
    QCOMPARE(entries(fat),
             QStringList{move ? QStringLiteral("photo0013.jpg") : QStringLiteral("PHOTO0013.JPG")});
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(checksum(file.readAll()), checksum(data));
}

void TestFileOps::moveOntoOwnName_data()
{
    // target: the name the move is given, relative to the test's folder; the source is
    // "src/a.jpg". elsewhere: a second hard link "keep/a.jpg" outside both names.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<bool>("sourceStays");
    QTest::newRow("a second hard link of the source") << "dst/photo0001.jpg" << false << false;
    QTest::newRow("the very same name") << "src/a.jpg" << false << true;
    QTest::newRow("the very same name, linked elsewhere") << "src/a.jpg" << true << true;
    QTest::newRow("the same name with a doubled separator, linked elsewhere") << "src//a.jpg" << true << true;
    QTest::newRow("the same name through another folder path, linked elsewhere")
        << "dst/../src/a.jpg" << true << true;
}

void TestFileOps::moveOntoOwnName()
{
    // A move whose target already leads to its source copies nothing. Between two names of one file
    // the source's name goes, as with mv; one name under another spelling is never taken away.
    QFETCH(QString, target);
    QFETCH(bool, elsewhere);
    QFETCH(bool, sourceStays);
    TestDir dir;
    dir.mkdir(QStringLiteral("dst"));
    const QByteArray data = patterned(50000, 'h');
    const QString source = dir.createFile(QStringLiteral("src/a.jpg"), data);
    const QString targetPath = dir.path() + QLatin1Char('/') + target;
    if (!QFileInfo::exists(targetPath))
        QVERIFY(::link(native(source).constData(), native(targetPath).constData()) == 0);
    if (elsewhere) {
        dir.mkdir(QStringLiteral("keep"));
        QVERIFY(::link(native(source).constData(), native(dir.filePath("keep/a.jpg")).constData()) == 0);
    }

    const FileResult result = moveFile(source, targetPath, ExistingTarget::ToTrash);
    QVERIFY2(result.ok(), qPrintable(Texts::fault(result)));
    QVERIFY(result.trashed.isEmpty());
    QCOMPARE(QFileInfo::exists(source), sourceStays);
    QCOMPARE(dir.read(target), data);
    QCOMPARE(result.written, *fileStamp(targetPath));
    QCOMPARE(statOf(targetPath).st_nlink, nlink_t(elsewhere ? 2 : 1));
}

void TestFileOps::keeps_data()
{
    // As cp and mv do. uid, gid: the source's owner; a move goes to another file system. acl: the
    // source has an access ACL (its mode then shows the ACL's mask in the group bits). Expected: the
    // mode of the result, whether owner and group, the user's xattr and the capabilities are kept.
    QTest::addColumn<bool>("move");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<uint>("gid");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("acl");
    QTest::addColumn<uint>("expectedMode");
    QTest::addColumn<bool>("ownerKept");
    QTest::addColumn<bool>("attributesKept");

    QTest::newRow("copy, set-user-id of another user")
        << false << 1234u << 0u << 04755u << false << 0755u << false << false;
    QTest::newRow("copy, set-group-id of another group")
        << false << 0u << 1234u << 02755u << false << 0755u << false << false;
    QTest::newRow("copy, set-user-id and set-group-id, own file")
        << false << 0u << 0u << 06755u << false << 06755u << true << false;
    QTest::newRow("copy, ACL lets the group only read")
        << false << 0u << 0u << 0660u << true << 0660u << true << false;
    QTest::newRow("move, another user's set-user-id file")
        << true << 1234u << 1234u << 04755u << false << 04755u << true << true;
    QTest::newRow("move, owner, ACL and attributes")
        << true << 1234u << 4321u << 0660u << true << 0660u << true << true;
}

void TestFileOps::keeps()
{
    QFETCH(bool, move);
    QFETCH(uint, uid);
    QFETCH(uint, gid);
    QFETCH(uint, mode);
    QFETCH(bool, acl);
    QFETCH(uint, expectedMode);
    QFETCH(bool, ownerKept);
    QFETCH(bool, attributesKept);
    if (::geteuid() != 0)
        QSKIP("owners, capabilities and mounts need root");

    TestDir dir;
    const QString other = dir.mkdir(QStringLiteral("other"));
    Tmpfs tmpfs(other, 8192);
    if (!tmpfs.ok())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + tmpfs.error()));
    const QString source = dir.createFile(QStringLiteral("src/a.bin"), patterned(100000, 'a'));
    const QString target = (move ? other : dir.mkdir(QStringLiteral("dst"))) + QStringLiteral("/t.bin");
    const QByteArray name = native(source);
    QVERIFY(::chown(name.constData(), uid, gid) == 0);
    QVERIFY(::chmod(name.constData(), mode) == 0);
    const QByteArray aclBytes = accessAcl();
    const QByteArray note("taken along");
    const QByteArray caps = capability();
    QVERIFY2(::lsetxattr(name.constData(), "user.note", note.constData(), note.size(), 0) == 0,
             qPrintable(qt_error_string(errno)));
    QVERIFY2(::lsetxattr(name.constData(), "security.capability", caps.constData(), caps.size(), 0) == 0,
             qPrintable(qt_error_string(errno)));
    if (acl) {
        QVERIFY2(::lsetxattr(name.constData(), "system.posix_acl_access", aclBytes.constData(),
                             aclBytes.size(), 0) == 0,
                 qPrintable(qt_error_string(errno)));
    }
    const struct stat sourceSt = statOf(source);
    QCOMPARE(sourceSt.st_mode & 07777, mode_t(mode));

    const FileResult result = move ? moveFile(source, target, ExistingTarget::Refuse)
                                   : copyFile(source, target, ExistingTarget::Refuse);
    QVERIFY2(result.ok(), qPrintable(Texts::fault(result)));
    const struct stat st = statOf(target);
    QCOMPARE(st.st_mode & 07777, mode_t(expectedMode));
    QCOMPARE(st.st_uid == uid && st.st_gid == gid, ownerKept);
    QCOMPARE(xattr(target, "user.note") == note, attributesKept);
    QCOMPARE(xattr(target, "security.capability") == caps, attributesKept);
    // The ACL goes with the permission bits, in a copy too.
    QCOMPARE(xattr(target, "system.posix_acl_access"), acl ? aclBytes : QByteArray());
    QCOMPARE(st.st_mtim.tv_sec, sourceSt.st_mtim.tv_sec);
    QCOMPARE(st.st_mtim.tv_nsec, sourceSt.st_mtim.tv_nsec);
    QCOMPARE(result.written, *fileStamp(target));
    QCOMPARE(QFileInfo::exists(source), !move);
}

void TestFileOps::sparse_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("otherFileSystem");
    QTest::newRow("copy") << false << false;
    QTest::newRow("copy to another file system") << false << true;
    QTest::newRow("move to another file system") << true << true;
}

void TestFileOps::sparse()
{
    // 1 GiB long, 8 bytes of data in the middle: the copy must not take 1 GiB.
    QFETCH(bool, move);
    QFETCH(bool, otherFileSystem);
    TestDir dir;
    QTemporaryDir shm(QStringLiteral("/dev/shm/mavelor-test-XXXXXX"));
    if (otherFileSystem && (!shm.isValid() || deviceOfPath(shm.path()) == deviceOfPath(dir.path())))
        QSKIP("/dev/shm is missing or on the same file system as the temporary folder");
    const QString source = dir.createFile(QStringLiteral("sparse.bin"));
    constexpr qint64 Size = qint64(1) << 30;
    constexpr qint64 At = Size / 2 + 12345;
    {
        const int fd = ::open(native(source).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, "8 bytes!", 8, At), ssize_t(8));
        QCOMPARE(::ftruncate(fd, Size), 0);
        ::close(fd);
    }
    if (statOf(source).st_blocks * 512 >= 1024 * 1024)
        QSKIP("the temporary folder's file system does not keep holes");
    const QString target =
        (otherFileSystem ? shm.path() : dir.mkdir(QStringLiteral("dst"))) + QStringLiteral("/copy.bin");

    const FileResult result = move ? moveFile(source, target, ExistingTarget::Refuse)
                                   : copyFile(source, target, ExistingTarget::Refuse);
    QVERIFY2(result.ok(), qPrintable(Texts::fault(result)));
    const struct stat st = statOf(target);
    QCOMPARE(qint64(st.st_size), Size);
    QVERIFY2(st.st_blocks * 512 < 1024 * 1024, qPrintable(QString::number(st.st_blocks)));
    const int fd = ::open(native(target).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    char data[16] = {};
    QCOMPARE(::pread(fd, data, 16, At - 4), ssize_t(16));
    QCOMPARE(QByteArray(data, 16), QByteArray("\0\0\0\0"
                                              "8 bytes!"
                                              "\0\0\0\0",
                                              16));
    // The data holds only where the source had it.
    QCOMPARE(::lseek(fd, 0, SEEK_DATA) >= At - 4096, true);
    ::close(fd);
    QCOMPARE(QFileInfo::exists(source), !move);
}

void TestFileOps::holesOntoFat_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<qint64>("dataAt"); // where 8 bytes of data stand; -1 for a file that is all hole
    for (const bool move : {false, true}) {
        QTest::addRow("all hole, %s", move ? "move" : "copy") << move << qint64(-1);
        QTest::addRow("data then a hole, %s", move ? "move" : "copy") << move << qint64(0);
    }
}

// A FAT card keeps no holes and fusefat refuses to lengthen a file by truncating it: the hole at the
// end is written as zeros.
void TestFileOps::holesOntoFat()
{
    QFETCH(bool, move);
    QFETCH(qint64, dataAt);
    TestDir dir;
    const Medium card(dir, QStringLiteral("fat"), QStringLiteral("card"));
    if (!card.why.isEmpty())
        QSKIP(qPrintable(card.why));
    constexpr qint64 Size = 1024 * 1024 + 3;
    const QString source = dir.createFile(QStringLiteral("holes.bin"));
    {
        const int fd = ::open(native(source).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        if (dataAt >= 0)
            QCOMPARE(::pwrite(fd, "8 bytes!", 8, dataAt), ssize_t(8));
        QCOMPARE(::ftruncate(fd, Size), 0);
        ::close(fd);
    }
    QByteArray expected(Size, '\0');
    if (dataAt >= 0)
        expected.replace(dataAt, 8, "8 bytes!");
    const QString target = card.folder + QStringLiteral("/copy.bin");
    const FileResult result = move ? moveFile(source, target, ExistingTarget::Refuse)
                                   : copyFile(source, target, ExistingTarget::Refuse);
    QVERIFY2(result.ok(), qPrintable(Texts::fault(result)));
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.readAll() == expected);
    QCOMPARE(QFileInfo::exists(source), !move);
}

void TestFileOps::linkSource_data()
{
    // A selected link gives a real file with its content; the link goes with a move, and the file
    // it points to always stays.
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("otherFileSystem");
    QTest::addColumn<bool>("ontoItsFile"); // the new name is the file the link leads to
    for (const bool move : {false, true}) {
        for (const bool relative : {false, true}) {
            for (const bool other : {false, true}) {
                QTest::addRow("%s, %s link, %s", move ? "move" : "copy", relative ? "relative" : "absolute",
                              other ? "to another file system" : "same file system")
                    << move << relative << other << false;
            }
        }
        QTest::addRow("%s, link onto the file it leads to", move ? "move" : "copy")
            << move << true << false << true;
    }
}

void TestFileOps::linkSource()
{
    QFETCH(bool, move);
    QFETCH(bool, relative);
    QFETCH(bool, otherFileSystem);
    QFETCH(bool, ontoItsFile);
    TestDir dir;
    QTemporaryDir shm(QStringLiteral("/dev/shm/mavelor-test-XXXXXX"));
    if (otherFileSystem && (!shm.isValid() || deviceOfPath(shm.path()) == deviceOfPath(dir.path())))
        QSKIP("/dev/shm is missing or on the same file system as the temporary folder");
    const QByteArray content = patterned(70000, 'r');
    const QString real = dir.createFile(QStringLiteral("src/real.jpg"), content);
    const QString link = dir.filePath(QStringLiteral("src/link.jpg"));
    QVERIFY(::symlink(relative ? "real.jpg" : native(real).constData(), native(link).constData()) == 0);
    const QString target = ontoItsFile ? real
                                       : (otherFileSystem ? shm.path() : dir.mkdir(QStringLiteral("dst"))) +
                                             QStringLiteral("/photo0001.jpg");

    const FileResult result = move ? moveFile(link, target, ExistingTarget::ToTrash)
                                   : copyFile(link, target, ExistingTarget::ToTrash);
    QVERIFY(result.trashed.isEmpty());
    QVERIFY2(result.ok(), qPrintable(Texts::fault(result)));
    QVERIFY(S_ISREG(statOf(target).st_mode));
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(checksum(copy.readAll()), checksum(content));
    QCOMPARE(checksum(dir.read(QStringLiteral("src/real.jpg"))), checksum(content));
    struct stat st;
    QCOMPARE(::lstat(native(link).constData(), &st) == 0, !move);
}

void TestFileOps::progress_data()
{
    // medium: where the target is: "same" file system, "other" (/dev/shm), "fat" (named temporary
    // files). stopAt: the progress call that answers false (0: never).
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("medium");
    QTest::addColumn<int>("stopAt");
    for (const bool move : {false, true}) {
        for (const char* medium : {"same", "other", "fat"}) {
            if (move && std::strcmp(medium, "same") == 0)
                continue; // a rename copies nothing
            for (const int stopAt : {0, 1, 3}) {
                QTest::addRow("%s, %s, %s", move ? "move" : "copy", medium,
                              stopAt ? qPrintable(QStringLiteral("stopped at piece %1").arg(stopAt))
                                     : "to the end")
                    << move << QString::fromLatin1(medium) << stopAt;
            }
        }
    }
}

void TestFileOps::progress()
{
    QFETCH(bool, move);
    QFETCH(QString, medium);
    QFETCH(int, stopAt);
    TestDir dir;
    QTemporaryDir shm(QStringLiteral("/dev/shm/mavelor-test-XXXXXX"));
    if (medium == QLatin1String("other") &&
        (!shm.isValid() || deviceOfPath(shm.path()) == deviceOfPath(dir.path())))
        QSKIP("/dev/shm is missing or on the same file system as the temporary folder");
    std::unique_ptr<FatMount> fat;
    QString folder = medium == QLatin1String("other") ? shm.path() : dir.mkdir(QStringLiteral("dst"));
    if (medium == QLatin1String("fat")) {
        fat = std::make_unique<FatMount>(dir.filePath(QStringLiteral("fat.img")), folder, 64);
        if (!fat->ok())
            QSKIP(qPrintable(QStringLiteral("no FAT medium through FUSE: ") + fat->error()));
    }
    const QByteArray data = patterned(21 * 1024 * 1024 + 3, 'd');
    const QString source = dir.createFile(QStringLiteral("big.bin"), data);
    const QString target = folder + QStringLiteral("/t.bin");
    const QByteArray old("the file that was there");
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write(old) == old.size());
    existing.close();

    QList<qint64> calls;
    const CopyProgress progress = [&](qint64 done) {
        calls << done;
        return calls.size() != stopAt;
    };
    const FileResult result = move ? moveFile(source, target, ExistingTarget::Replace, progress)
                                   : copyFile(source, target, ExistingTarget::Replace, progress);
    // Pieces of at most 4 MiB, growing to the whole file.
    QVERIFY(!calls.isEmpty());
    qint64 last = 0;
    for (const qint64 done : calls) {
        QVERIFY2(done > last && done - last <= 4 * 1024 * 1024, qPrintable(QString::number(done)));
        last = done;
    }
    QFile after(target);
    QVERIFY(after.open(QIODevice::ReadOnly));
    if (stopAt == 0) {
        QVERIFY2(result.ok(), qPrintable(Texts::fault(result)));
        // A move to another medium reads its copy back, which counts as much again.
        QCOMPARE(calls.last(), qint64(data.size()) * (move ? 2 : 1));
        QCOMPARE(result.readBack, move);
        QCOMPARE(checksum(after.readAll()), checksum(data));
        QCOMPARE(QFileInfo::exists(source), !move);
    } else {
        // Abandoned: the target as it was, the source where it was, no temporary left.
        QVERIFY(!result.ok());
        QVERIFY((result.fault == Fault::Cancelled));
        QCOMPARE(calls.size(), stopAt);
        QCOMPARE(after.readAll(), old);
        QCOMPARE(checksum(dir.read(QStringLiteral("big.bin"))), checksum(data));
    }
    QCOMPARE(entries(folder), QStringList{QStringLiteral("t.bin")});
}

void TestFileOps::readBack_data()
{
    // A move to another file system reads its copy back before the source goes. changed: the medium
    // changes a byte of the copy after it was written and synced. link: the source is a link, whose
    // file stays, so its copy is not read back.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("link");
    QTest::newRow("disk to tmpfs, changed on the medium") << "disk"
                                                          << "tmpfs" << true << false;
    QTest::newRow("tmpfs to disk, changed on the medium") << "tmpfs"
                                                          << "disk" << true << false;
    QTest::newRow("disk to FAT, changed on the medium") << "disk"
                                                        << "fat" << true << false;
    QTest::newRow("FAT to disk, changed on the medium") << "fat"
                                                        << "disk" << true << false;
    QTest::newRow("disk to tmpfs, read back the same") << "disk"
                                                       << "tmpfs" << false << false;
    QTest::newRow("disk to FAT, read back the same") << "disk"
                                                     << "fat" << false << false;
    QTest::newRow("disk to tmpfs, a link is not read back") << "disk"
                                                            << "tmpfs" << true << true;
}

void TestFileOps::readBack()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, changed);
    QFETCH(bool, link);
    TestDir dir;
    const Medium source(dir, from, QStringLiteral("from"));
    const Medium target(dir, to, QStringLiteral("to"));
    for (const Medium* medium : {&source, &target}) {
        if (!medium->why.isEmpty())
            QSKIP(qPrintable(medium->why));
    }
    const QByteArray data = patterned(3 * 1024 * 1024 + 17, 'b');
    const QString file = source.folder + QStringLiteral("/IMG_0001.JPG");
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(data) == data.size());
    }
    const QString moved = link ? dir.filePath(QStringLiteral("link.jpg")) : file;
    if (link)
        QVERIFY(::symlink(native(file).constData(), native(moved).constData()) == 0);
    const QString targetName = target.folder + QStringLiteral("/photo0001.jpg");
    const QStringList before = entries(target.folder);

    int hooked = 0;
    engineHooks().readingBack = [&](const QByteArray& copy) {
        ++hooked;
        if (changed)
            flipMiddleByte(copy);
    };
    const FileResult result = moveFile(moved, targetName, ExistingTarget::ToTrash);
    engineHooks() = EngineHooks();
    QCOMPARE(hooked, link ? 0 : 1);
    QCOMPARE(result.readBack, !link);
    const auto kept = [&] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) && checksum(in.readAll()) == checksum(data);
    };
    if (changed && !link) {
        // The source stays as it was; nothing under the new name, no temporary.
        QVERIFY((result.fault == Fault::ReadBackMismatch));
        QVERIFY(!Texts::fault(result).isEmpty());
        QVERIFY(kept());
        QCOMPARE(entries(target.folder), before);
        return;
    }
    QVERIFY2(result.ok(), qPrintable(Texts::fault(result)));
    QFile copy(targetName);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(checksum(copy.readAll()), checksum(data));
    QCOMPARE(QFileInfo::exists(moved), false);
    // A link's move takes the link only.
    QCOMPARE(kept(), link);
    QVERIFY(temporaries(target.folder).isEmpty());
}

void TestFileOps::cancelDuringReadBack_data()
{
    QTest::addColumn<QString>("to");
    QTest::newRow("to tmpfs") << "tmpfs";
    QTest::newRow("to FAT") << "fat";
}

void TestFileOps::cancelDuringReadBack()
{
    // The stop comes while the copy is read back: abandoned like any copy, the source kept.
    QFETCH(QString, to);
    TestDir dir;
    const Medium target(dir, to, QStringLiteral("to"));
    if (!target.why.isEmpty())
        QSKIP(qPrintable(target.why));
    const QByteArray data = patterned(9 * 1024 * 1024 + 5, 'c');
    const QString source = dir.createFile(QStringLiteral("src/big.bin"), data);
    const QStringList before = entries(target.folder);
    QList<qint64> calls;
    const CopyProgress progress = [&](qint64 done) {
        calls << done;
        return done <= data.size();
    };
    const FileResult result =
        moveFile(source, target.folder + QStringLiteral("/t.bin"), ExistingTarget::ToTrash, progress);
    QVERIFY((result.fault == Fault::Cancelled));
    QVERIFY(!result.readBack);
    // Stopped at the first piece read back, after the whole copy.
    QVERIFY(calls.contains(qint64(data.size())));
    QVERIFY(calls.last() > data.size());
    QCOMPARE(calls.size(), calls.indexOf(qint64(data.size())) + 2);
    QCOMPARE(checksum(dir.read(QStringLiteral("src/big.bin"))), checksum(data));
    QCOMPARE(entries(target.folder), before);
}

void TestFileOps::anotherWriter_data()
{
    // Another program puts its own file, of the same size and time, under a name at a moment of the
    // operation: right after the copy claimed the target's name (where claiming is a look and a
    // rename: FAT), or just before a move removes its source. Only the file's identity tells.
    QTest::addColumn<QString>("from"); // the source's medium: disk, tmpfs or fat
    QTest::addColumn<QString>("to");   // the target's
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("replaced"); // "target" after the claim, "source" before its removal
    QTest::addColumn<Fault>("fault");
    QTest::newRow("copy onto FAT, the name taken after the claim")
        << "disk"
        << "fat" << false << "target" << Fault::NameTaken;
    QTest::newRow("move onto FAT, the name taken after the claim")
        << "disk"
        << "fat" << true << "target" << Fault::NameTaken;
    QTest::newRow("move to tmpfs, the source replaced before it goes")
        << "disk"
        << "tmpfs" << true << "source" << Fault::SourceChanged;
    QTest::newRow("move out of FAT, the source replaced before it goes")
        << "fat"
        << "disk" << true << "source" << Fault::SourceChanged;
}

void TestFileOps::anotherWriter()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, move);
    QFETCH(QString, replaced);
    QFETCH(Fault, fault);
    TestDir dir;
    const Medium source(dir, from, QStringLiteral("from"));
    const Medium target(dir, to, QStringLiteral("to"));
    if (source.folder.isEmpty() || target.folder.isEmpty())
        QSKIP(qPrintable(source.why + target.why));
    const QByteArray data = patterned(200000, 'w');
    const QByteArray other = patterned(200000, 'o');
    const QString sourcePath = source.folder + QStringLiteral("/IMG_0001.JPG");
    const QString targetPath = target.folder + QStringLiteral("/photo0001.jpg");
    {
        QFile file(sourcePath);
        QVERIFY(file.open(QIODevice::NewOnly) && file.write(data) == data.size());
    }

    // The other program writes beside the name and renames its file over it, keeping the time.
    bool done = false;
    const auto replace = [&](const QString& name) {
        struct stat was;
        const QString beside = QFileInfo(name).path() + QStringLiteral("/other.tmp");
        QFile file(beside);
        done = ::stat(native(name).constData(), &was) == 0 && file.open(QIODevice::NewOnly) &&
               file.write(other) == other.size() && file.flush();
        file.close();
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        done = done && ::utimensat(AT_FDCWD, native(beside).constData(), times, 0) == 0 &&
               ::rename(native(beside).constData(), native(name).constData()) == 0;
    };
    EngineHooks& hooks = engineHooks();
    if (replaced == QLatin1String("target"))
        hooks.claimed = replace;
    else
        hooks.removingSource = replace;
    const FileResult result = move ? moveFile(sourcePath, targetPath, ExistingTarget::ToTrash)
                                   : copyFile(sourcePath, targetPath, ExistingTarget::ToTrash);
    hooks = EngineHooks();

    QVERIFY(done);
    QCOMPARE(result.fault, fault);
    QVERIFY(!Texts::fault(result).isEmpty());
    const auto read = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? checksum(file.readAll()) : QByteArray();
    };
    if (replaced == QLatin1String("target")) {
        // The other program's file has the name; the source stays as it was.
        QCOMPARE(read(targetPath), checksum(other));
        QCOMPARE(read(sourcePath), checksum(data));
    } else {
        // Both stay: the other program's file under the source's name, the copy under its own.
        QCOMPARE(read(sourcePath), checksum(other));
        QCOMPARE(read(targetPath), checksum(data));
        QCOMPARE(result.written, *fileStamp(targetPath));
    }
    QVERIFY(temporaries(target.folder).isEmpty());
}

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
