// The batch against faults of the disk, of the source files and of their names. Whatever happens,
// every selected file's content is complete under its old or its new name, no target is cut short,
// no temporary file is left, and every file that was not copied is reported.
#include "BatchChecks.h"
#include "CopyOrMove.h"
#include "EngineHooks.h"
#include "FileCopy.h"
#include "NativeName.h"
#include "SlotClick.h"
#include "TestDir.h"
#include "TestMounts.h"
#include "Texts.h"
#include "TrashHome.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// SHA-256 of every file directly in a folder, hidden ones included, by raw name bytes: names that
// are not valid text must not be merged or lost by the check itself.
QMap<QByteArray, QByteArray> contents(const QString& folder)
{
    QMap<QByteArray, QByteArray> sums;
    const QByteArray root = QFile::encodeName(folder);
    if (DIR* dir = ::opendir(root.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray full = root + '/' + name;
            struct stat st;
            if (::lstat(full.constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            QFile file(QFile::decodeName(full));
            const int fd = ::open(full.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                continue;
            sums.insert(name, checksum(file.readAll()));
        }
        ::closedir(dir);
    }
    return sums;
}

QByteArray baseName(const QString& full)
{
    const QByteArray bytes = NativeName::encode(full);
    return bytes.mid(bytes.lastIndexOf('/') + 1);
}

// Every file of the folder selected, as a click on the slot's button would plan it.
BatchPlan planFor(const QString& src, const QString& destinationText, const QString& fixedPart,
                  const QString& start)
{
    return SlotClick{src, listedFiles(src).value_or(QStringList()), destinationText, fixedPart, start}.plan();
}
} // namespace

class TestFaultsBatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void destination_data();
    void destination();
    void sourceChanged_data();
    void sourceChanged();
    void names_data();
    void names();
    void filesNamedLikeTemporaries();
    void existingTarget_data();
    void existingTarget();
    void sourceChangedDuringMove_data();
    void sourceChangedDuringMove();
    void renameRefused_data();
    void renameRefused();
    void procHidden_data();
    void procHidden();
    void twoWriters_data();
    void twoWriters();
    void twoEnginesOnFat_data();
    void twoEnginesOnFat();
    void readBackMismatch_data();
    void readBackMismatch();

private:
    // The promise, item by item: a done item's content is complete under its new name (and, when
    // copied, also under its old one); a failed item's source is untouched, its target is what it
    // was before or absent, and its reason is given; no temporary file anywhere.
    void verifyNoLoss(const BatchPlan& plan, const BatchOutcome& outcome, bool move, const QString& src,
                      const QString& dst, const QMap<QByteArray, QByteArray>& srcBefore,
                      const QMap<QByteArray, QByteArray>& dstBefore);

    // The Trash of the tests that give none of their own.
    QTemporaryDir m_dataHome;
    TrashHomeScope m_trashHome{m_dataHome.path()};
};

void TestFaultsBatch::verifyNoLoss(const BatchPlan& plan, const BatchOutcome& outcome, bool move,
                                   const QString& src, const QString& dst,
                                   const QMap<QByteArray, QByteArray>& srcBefore,
                                   const QMap<QByteArray, QByteArray>& dstBefore)
{
    const QMap<QByteArray, QByteArray> srcAfter = contents(src);
    const QMap<QByteArray, QByteArray> dstAfter = contents(dst);
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        const BatchItem& item = plan.items.at(i);
        const ItemOutcome& result = outcome.items.at(i);
        const QByteArray oldName = baseName(item.oldName);
        const QByteArray newName = baseName(item.newName);
        const QByteArray content = srcBefore.value(oldName);
        const QString where = QStringLiteral("item %1 (%2 -> %3)").arg(i).arg(item.name, item.newName);
        if (result.state == ItemState::Done) {
            QVERIFY2(!content.isEmpty() && dstAfter.value(newName) == content, qPrintable(where));
            if (!move)
                QVERIFY2(srcAfter.value(oldName) == content, qPrintable(where));
        } else {
            QVERIFY2(result.state == ItemState::Failed && !Texts::fault(result.failure).isEmpty(),
                     qPrintable(where));
            QVERIFY2(srcAfter.value(oldName) == srcBefore.value(oldName), qPrintable(where));
            QVERIFY2(dstAfter.value(newName) == dstBefore.value(newName), qPrintable(where));
        }
    }
    for (const QMap<QByteArray, QByteArray>* files : {&srcAfter, &dstAfter}) {
        for (auto it = files->cbegin(); it != files->cend(); ++it)
            QVERIFY2(!isTemporaryName(QString::fromLatin1(it.key())), it.key().constData());
    }
    // Nothing else appeared or changed in the destination.
    for (auto it = dstAfter.cbegin(); it != dstAfter.cend(); ++it) {
        bool planned = false;
        for (qsizetype i = 0; i < plan.items.size(); ++i)
            planned = planned || (baseName(plan.items.at(i).newName) == it.key() &&
                                  outcome.items.at(i).state == ItemState::Done);
        if (!planned && src != dst)
            QVERIFY2(dstBefore.value(it.key()) == it.value(), it.key().constData());
    }
}

void TestFaultsBatch::destination_data()
{
    // disk full: a 512 KiB tmpfs takes two of the three 200 KiB files; the third, which would
    // replace a file already there, fails and leaves that file as it was.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("workers");
    for (const int workers : workerCounts) {
        for (const bool move : {false, true}) {
            const char* mode = move ? "move" : "copy";
            QTest::addRow("disk full half way, %s, %d workers", mode, workers)
                << "full" << move << "DDF" << workers;
            QTest::addRow("missing destination, %s, %d workers", mode, workers)
                << "missing" << move << "FFF" << workers;
            QTest::addRow("destination below a missing folder, %s, %d workers", mode, workers)
                << "missing/deeper" << move << "FFF" << workers;
        }
    }
}

void TestFaultsBatch::destination()
{
    QFETCH(QString, layout);
    QFETCH(bool, move);
    QFETCH(QString, outcome);
    QFETCH(int, workers);

    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = layout == QLatin1String("full") ? dir.mkdir(QStringLiteral("dst"))
                                                        : dir.filePath(QStringLiteral("dst/") + layout);
    std::unique_ptr<Tmpfs> tmpfs;
    if (layout == QLatin1String("full")) {
        tmpfs = std::make_unique<Tmpfs>(dst, 512);
        if (!tmpfs->ok())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs (needs root): ") + tmpfs->error()));
        QFile old(dst + QStringLiteral("/photo0003.jpg"));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(patterned(3000, 'o')) == 3000);
    }
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        dir.createFile(QStringLiteral("src/") + QLatin1String(name), patterned(200 * 1024, name[0]));

    const BatchPlan plan = planFor(src, dst + QLatin1Char('/'), QStringLiteral("photo"), QStringLiteral("1"));
    const auto srcBefore = contents(src);
    const auto dstBefore = contents(dst);
    const BatchOutcome result = runBatch(plan, move, withWorkers(workers));
    if (layout == QLatin1String("full")) {
        // Side by side, which file finds the disk full depends on timing; that one does is certain.
        QVERIFY2(outcomeText(result).contains(QLatin1Char('F')) &&
                     !outcomeText(result).contains(QLatin1Char('N')),
                 qPrintable(outcomeText(result)));
    } else {
        QCOMPARE(outcomeText(result), outcome);
    }
    verifyNoLoss(plan, result, move, src, dst, srcBefore, dstBefore);
    QVERIFY(!Texts::batchReport(plan, result).isEmpty());
}

void TestFaultsBatch::sourceChanged_data()
{
    // What happens to b.jpg after the selection was made and before the batch reaches it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("workers");
    for (const int workers : workerCounts) {
        for (const bool move : {false, true}) {
            const char* mode = move ? "move" : "copy";
            const std::pair<const char*, const char*> changes[] = {
                {"vanished", "vanished"},
                {"replaced by a folder", "folder"},
                {"replaced by a named pipe", "fifo"},
                {"replaced by a dangling link", "dangling"},
                {"unreadable", "unreadable"}};
            for (const auto& [title, change] : changes)
                QTest::addRow("%s, %s, %d workers", title, mode, workers) << change << move << workers;
        }
    }
}

void TestFaultsBatch::sourceChanged()
{
    QFETCH(QString, change);
    QFETCH(bool, move);
    QFETCH(int, workers);

    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        dir.createFile(QStringLiteral("src/") + QLatin1String(name), patterned(70000, name[0]));
    const BatchPlan plan = planFor(src, dst + QLatin1Char('/'), QStringLiteral("photo"), QStringLiteral("1"));
    QCOMPARE(plan.items.size(), 3);

    const QByteArray b = QFile::encodeName(src + QStringLiteral("/b.jpg"));
    QVERIFY(::unlink(b.constData()) == 0);
    // Anything but a regular file is refused, in both modes: a rename would carry a pipe or a folder
    // into the series under a file's name.
    QString expected = QStringLiteral("DFD");
    if (change == QLatin1String("folder")) {
        QVERIFY(::mkdir(b.constData(), 0755) == 0);
    } else if (change == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(b.constData(), 0644) == 0);
    } else if (change == QLatin1String("dangling")) {
        QVERIFY(::symlink("nowhere.jpg", b.constData()) == 0);
    } else if (change == QLatin1String("unreadable")) {
        if (::geteuid() == 0)
            QSKIP("running as root: a file without read permission stays readable");
        dir.createFile(QStringLiteral("src/b.jpg"), patterned(70000, 'b'));
        QVERIFY(::chmod(b.constData(), 0) == 0);
        if (move)
            expected = QStringLiteral("DDD"); // a rename needs no read permission
    }

    const auto srcBefore = contents(src);
    const auto dstBefore = contents(dst);
    const BatchOutcome result = runBatch(plan, move, withWorkers(workers));
    QCOMPARE(outcomeText(result), expected);
    verifyNoLoss(plan, result, move, src, dst, srcBefore, dstBefore);
    if (expected.contains(QLatin1Char('F')))
        QVERIFY(Texts::batchReport(plan, result).contains(QStringLiteral("b.jpg")));
}

void TestFaultsBatch::names_data()
{
    // Raw bytes of the one source name; the fixed part; D copied under its new name, F reported.
    QTest::addColumn<QByteArray>("sourceName");
    QTest::addColumn<QString>("fixedPart");
    QTest::addColumn<QString>("outcome");

    const QByteArray longAscii = QByteArray(251, 'n') + ".jpg";
    QByteArray longJapanese;
    for (int i = 0; i < 83; ++i)
        longJapanese += "写";
    longJapanese += ".jpg"; // 249 + 4 bytes
    QTest::newRow("255-byte source name") << longAscii << "photo"
                                          << "D";
    QTest::newRow("253-byte name of three-byte characters") << longJapanese << "photo"
                                                            << "D";
    QTest::newRow("new name of 255 bytes") << QByteArray("a.jpg") << QString(247, u'p') << "D";
    QTest::newRow("new name of 256 bytes") << QByteArray("a.jpg") << QString(248, u'p') << "F";
    QTest::newRow("new name of 257 bytes, multibyte") << QByteArray("a.jpg") << QString(83, u'写') << "F";
    QTest::newRow("extension makes the new name too long") << QByteArray("a.") + QByteArray(253, 'e') << "p"
                                                           << "F";
    // Bytes that are not UTF-8 (Latin-1 from an old archive, a cut multibyte letter) are kept exactly.
    QTest::newRow("invalid UTF-8 in the name") << QByteArray("bad\xff\xfe.jpg") << "photo"
                                               << "D";
    QTest::newRow("invalid UTF-8 in the extension") << QByteArray("a.\xe5\x86") << "photo"
                                                    << "D";
    QTest::newRow("Latin-1 name and extension") << QByteArray("caf\xe9.r\xe9sum\xe9") << "photo"
                                                << "D";
    QTest::newRow("newline in the name") << QByteArray("two\nlines.jpg") << "photo"
                                         << "D";
    QTest::newRow("newline in the extension") << QByteArray("a.j\npg") << "photo"
                                              << "D";
    QTest::newRow("carriage return in the name") << QByteArray("cr\r.jpg") << "photo"
                                                 << "D";
    QTest::newRow("leading dashes") << QByteArray("--help.jpg") << "photo"
                                    << "D";
    QTest::newRow("leading dash in the fixed part") << QByteArray("-rf.jpg") << "-n"
                                                    << "D";
    QTest::newRow("name of one dash") << QByteArray("-") << "photo"
                                      << "D";
    QTest::newRow("blanks around the name") << QByteArray(" a .jpg ") << "photo"
                                            << "D";
}

void TestFaultsBatch::names()
{
    QFETCH(QByteArray, sourceName);
    QFETCH(QString, fixedPart);
    QFETCH(QString, outcome);

    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    const QByteArray full = QFile::encodeName(src) + '/' + sourceName;
    {
        const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY2(fd >= 0, qPrintable(qt_error_string(errno)));
        const QByteArray data = patterned(5000, 'x');
        QCOMPARE(::write(fd, data.constData(), data.size()), ssize_t(data.size()));
        ::close(fd);
    }
    const BatchPlan plan = planFor(src, dst + QLatin1Char('/'), fixedPart, QStringLiteral("7"));
    QCOMPARE(plan.items.size(), 1);
    // The new name is made from the decoded name; when it is copied, it is exactly that name, and
    // its extension has the source's bytes.
    QCOMPARE(plan.items[0].newName, dst + QLatin1Char('/') + fixedPart + QStringLiteral("0007") +
                                        nameExtension(NativeName::decode(sourceName)));
    const qsizetype dot = sourceName.lastIndexOf('.');
    if (dot >= 0)
        QVERIFY(NativeName::encode(plan.items[0].newName).endsWith(sourceName.mid(dot)));

    for (const bool move : {false, true}) {
        const auto srcBefore = contents(src);
        const auto dstBefore = contents(dst);
        const BatchOutcome result = runBatch(plan, move, withWorkers());
        QCOMPARE(outcomeText(result), outcome);
        verifyNoLoss(plan, result, move, src, dst, srcBefore, dstBefore);
        if (outcome == QLatin1String("D")) {
            // Back to the start for the next round.
            const QByteArray copy = NativeName::encode(plan.items[0].newName);
            QVERIFY(move ? ::rename(copy.constData(), full.constData()) == 0
                         : ::unlink(copy.constData()) == 0);
        }
    }
    // The temporary folder cannot remove a name that is not valid text.
    QVERIFY(::unlink(full.constData()) == 0);
}

void TestFaultsBatch::filesNamedLikeTemporaries()
{
    // Files that look like the copy's temporaries belong to someone: a batch into their folder
    // leaves every one of them as it was, whatever its name, size or lock.
    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    dir.createFile(QStringLiteral("dst/.mavelor-Ab3xYz"), patterned(500, 's'));
    dir.createFile(QStringLiteral("dst/.mavelor-abc123"), QByteArray());
    dir.createFile(QStringLiteral("dst/.mavelor-1k2j3h4g5f6d7"), patterned(700, 'l'));
    dir.createFile(QStringLiteral("dst/.mavelor-notes.txt"), "mine");
    dir.createFile(QStringLiteral("dst/.mavelor-folder0/inside.jpg"), "in a folder");
    const auto before = dir.checksums(QStringLiteral("dst"));

    for (const bool move : {false, true}) {
        dir.createFile(QStringLiteral("src/a.jpg"), patterned(1000, 'a'));
        const BatchPlan plan =
            planFor(src, dst + QLatin1Char('/'), QStringLiteral("photo"), QStringLiteral("1"));
        const BatchOutcome result = runBatch(plan, move, withWorkers());
        QCOMPARE(outcomeText(result), QStringLiteral("D"));
        auto after = dir.checksums(QStringLiteral("dst"));
        QCOMPARE(after.take(QStringLiteral("photo0001.jpg")), checksum(patterned(1000, 'a')));
        QCOMPARE(after, before);
        QVERIFY(::unlink(QFile::encodeName(dst + QStringLiteral("/photo0001.jpg")).constData()) == 0);
    }
}

void TestFaultsBatch::existingTarget_data()
{
    // A file of the new name that is not a selected file: it goes to the Trash (the home trash, or
    // the trash of its own file system) and the new copy takes the name; where no trash takes it,
    // it stays and the item fails. place: "home" the temporary folder's file system, "tmpfs" a
    // file system of its own.
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("atName"); // file, link, dangling, hardlink (of the source), folder
    QTest::addColumn<QString>("trash");  // usable, unmade, blocked (a file where its folder would be), none
    QTest::addColumn<int>("existing");   // ExistingTarget
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("ok");
    const int toTrash = int(ExistingTarget::ToTrash);
    for (const bool move : {false, true}) {
        const char* mode = move ? "move" : "copy";
        QTest::addRow("into the home trash, %s", mode) << "home"
                                                       << "file"
                                                       << "usable" << toTrash << move << true;
        QTest::addRow("into a tmpfs's own trash, %s", mode) << "tmpfs"
                                                            << "file"
                                                            << "usable" << toTrash << move << true;
        QTest::addRow("home trash in a data folder not made yet, %s", mode)
            << "home"
            << "file"
            << "unmade" << toTrash << move << true;
        QTest::addRow("home trash cannot be made, %s", mode) << "home"
                                                             << "file"
                                                             << "blocked" << toTrash << move << false;
        QTest::addRow("tmpfs trash cannot be made, %s", mode) << "tmpfs"
                                                              << "file"
                                                              << "blocked" << toTrash << move << false;
        QTest::addRow("no trash at all for a tmpfs, %s", mode) << "tmpfs"
                                                               << "file"
                                                               << "none" << toTrash << move << false;
        // No trash may then be made anywhere else, not even in the current folder on that file system.
        QTest::addRow("no trash at all, current folder on that tmpfs, %s", mode)
            << "tmpfs"
            << "file"
            << "none-here" << toTrash << move << false;
        QTest::addRow("folder at the name, %s", mode) << "home"
                                                      << "folder"
                                                      << "usable" << toTrash << move << false;
        QTest::addRow("link at the name, %s", mode) << "home"
                                                    << "link"
                                                    << "usable" << toTrash << move << true;
        QTest::addRow("dangling link at the name, %s", mode) << "home"
                                                             << "dangling"
                                                             << "usable" << toTrash << move << true;
        QTest::addRow("dangling link at the name on a tmpfs, %s", mode)
            << "tmpfs"
            << "dangling"
            << "usable" << toTrash << move << true;
        QTest::addRow("hard link of the source at the name, %s", mode) << "home"
                                                                       << "hardlink"
                                                                       << "usable" << toTrash << move << true;
        QTest::addRow("refused, %s", mode) << "home"
                                           << "file"
                                           << "usable" << int(ExistingTarget::Refuse) << move << false;
        QTest::addRow("replaced, %s", mode) << "tmpfs"
                                            << "file"
                                            << "usable" << int(ExistingTarget::Replace) << move << true;
    }
}

void TestFaultsBatch::existingTarget()
{
    QFETCH(QString, place);
    QFETCH(QString, atName);
    QFETCH(QString, trash);
    QFETCH(int, existing);
    QFETCH(bool, move);
    QFETCH(bool, ok);

    TestDir dir;
    // The trash of the home file system is one made for the test; the current folder must stay
    // clean whatever happens to the trash.
    // unmade: a new account whose data folder does not exist yet.
    const QString dataHome = trash == QLatin1String("unmade") ? dir.filePath(QStringLiteral("fresh/share"))
                                                              : dir.mkdir(QStringLiteral("data"));
    const TrashHomeScope trashHome(dataHome);
    const QString cwd = dir.mkdir(QStringLiteral("cwd"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    std::unique_ptr<Tmpfs> tmpfs;
    if (place == QLatin1String("tmpfs")) {
        tmpfs = std::make_unique<Tmpfs>(dst, 4096);
        if (!tmpfs->ok())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs (needs root): ") + tmpfs->error()));
    }
    const QString trashRoot = place == QLatin1String("tmpfs")
                                  ? dst + QStringLiteral("/.Trash-") + QString::number(::getuid())
                                  : dataHome + QStringLiteral("/Trash");
    // A file where a trash folder would be made.
    QStringList blocked;
    if (trash == QLatin1String("blocked"))
        blocked << trashRoot;
    if (trash.startsWith(QLatin1String("none")))
        blocked << trashRoot << dataHome + QStringLiteral("/Trash");
    QString cwdNow = cwd;
    if (trash == QLatin1String("none-here")) {
        cwdNow = dir.mkdir(QStringLiteral("dst/cwd"));
        QVERIFY(QDir::setCurrent(cwdNow));
    }
    for (const QString& path : blocked) {
        QFile blocker(path);
        QVERIFY(blocker.open(QIODevice::WriteOnly) && blocker.write("not a folder") > 0);
    }

    const QByteArray data = patterned(300000, 'n');
    const QByteArray old = patterned(4000, 'o');
    const QString source = dir.createFile(QStringLiteral("src/a.jpg"), data);
    const QString target = dst + QStringLiteral("/photo0001.jpg");
    const QByteArray targetName = QFile::encodeName(target);
    const QString victim = dir.createFile(QStringLiteral("victim.jpg"), old);
    if (atName == QLatin1String("file"))
        dir.createFile(QStringLiteral("dst/photo0001.jpg"), old);
    else if (atName == QLatin1String("link"))
        QVERIFY(::symlink(QFile::encodeName(victim).constData(), targetName.constData()) == 0);
    else if (atName == QLatin1String("dangling"))
        QVERIFY(::symlink("nowhere.jpg", targetName.constData()) == 0);
    else if (atName == QLatin1String("folder"))
        dir.createFile(QStringLiteral("dst/photo0001.jpg/inside.jpg"), old);
    else if (atName == QLatin1String("hardlink"))
        QVERIFY(::link(QFile::encodeName(source).constData(), targetName.constData()) == 0);

    const auto srcBefore = contents(src);
    const auto dstBefore = contents(dst);
    const FileResult result = move ? moveFile(source, target, ExistingTarget(existing))
                                   : copyFile(source, target, ExistingTarget(existing));
    QVERIFY2(result.ok() == ok, qPrintable(Texts::fault(result)));
    const auto srcAfter = contents(src);
    const auto dstAfter = contents(dst);
    // A link at the name is never written through.
    QCOMPARE(dir.read(QStringLiteral("victim.jpg")), old);
    QCOMPARE(dir.files(QStringLiteral("cwd")), QStringList());
    QVERIFY(QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QVERIFY(QDir(cwdNow).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    for (const auto* files : {&srcAfter, &dstAfter}) {
        for (auto it = files->cbegin(); it != files->cend(); ++it)
            QVERIFY2(!isTemporaryName(QString::fromLatin1(it.key())), it.key().constData());
    }
    if (!ok) {
        QVERIFY(!Texts::fault(result).isEmpty() && result.error != 0);
        // A folder stays for what it is, a refused name is never taken; any other file stays because the
        // Trash would not take it.
        if (atName == QLatin1String("folder")) {
            QCOMPARE(result.fault, Fault::FolderAtName);
        } else if (ExistingTarget(existing) == ExistingTarget::Refuse) {
            QCOMPARE(result.fault, Fault::NameTaken);
        } else {
            QCOMPARE(result.fault, Fault::NotReplaced);
            QVERIFY(result.cause == Fault::TrashUnavailable || result.cause == Fault::NotTrashed);
        }
        QVERIFY(result.trashed.isEmpty());
        QCOMPARE(srcAfter, srcBefore);
        QCOMPARE(dstAfter, dstBefore);
        if (atName == QLatin1String("folder"))
            QCOMPARE(dir.read(QStringLiteral("dst/photo0001.jpg/inside.jpg")), old);
        return;
    }
    QCOMPARE(dstAfter.value("photo0001.jpg"), checksum(data));
    QCOMPARE(srcAfter.value("a.jpg"), move ? QByteArray() : checksum(data));
    struct stat st;
    QVERIFY(::lstat(targetName.constData(), &st) == 0 && S_ISREG(st.st_mode));
    QCOMPARE(result.written, *fileStamp(target));
    const bool madeWay = existing == int(ExistingTarget::ToTrash) && atName != QLatin1String("hardlink");
    QCOMPARE(!result.trashed.isEmpty(), madeWay);
    if (!madeWay)
        return;
    // What made way lies in the trash as it was: a file with its content, a link as a link.
    QVERIFY2(result.trashed.path.startsWith(trashRoot + QStringLiteral("/files/")),
             qPrintable(result.trashed.path));
    const QByteArray inTrash = QFile::encodeName(result.trashed.path);
    QVERIFY(::lstat(inTrash.constData(), &st) == 0);
    if (atName == QLatin1String("file")) {
        QFile trashed(result.trashed.path);
        QVERIFY(trashed.open(QIODevice::ReadOnly));
        QCOMPARE(checksum(trashed.readAll()), checksum(old));
    } else {
        QVERIFY(S_ISLNK(st.st_mode));
    }
    const QString info = trashRoot + QStringLiteral("/info/") + QFileInfo(result.trashed.path).fileName() +
                         QStringLiteral(".trashinfo");
    QVERIFY2(QFileInfo::exists(info), qPrintable(info));
}

void TestFaultsBatch::sourceChangedDuringMove_data()
{
    // What another program does to the source while a move to another file system copies it; the
    // copy's progress is where it happens.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("ok");
    QTest::newRow("nothing") << "none" << true;
    QTest::newRow("data appended") << "append" << false;
    QTest::newRow("replaced by another file") << "replace" << false;
    QTest::newRow("rewritten in place, same size") << "rewrite" << false;
    QTest::newRow("removed") << "remove" << false;
}

void TestFaultsBatch::sourceChangedDuringMove()
{
    QFETCH(QString, change);
    QFETCH(bool, ok);
    TestDir dir;
    const QString other = dir.mkdir(QStringLiteral("other"));
    Tmpfs tmpfs(other, 64 * 1024);
    if (!tmpfs.ok())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs (needs root): ") + tmpfs.error()));
    const QByteArray data = patterned(9 * 1024 * 1024 + 5, 'm');
    const QString source = dir.createFile(QStringLiteral("src/log.txt"), data);
    const QByteArray sourceName = QFile::encodeName(source);
    const QString target = other + QStringLiteral("/photo0001.txt");
    QByteArray expectedSource = data;

    int calls = 0;
    const CopyProgress progress = [&](qint64) {
        if (++calls != 1)
            return true;
        if (change == QLatin1String("append")) {
            QFile file(source);
            if (file.open(QIODevice::Append))
                file.write("one more line\n");
            expectedSource = data + "one more line\n";
        } else if (change == QLatin1String("replace")) {
            const QString newer = dir.createFile(QStringLiteral("src/new.txt"), "a newer log");
            ::rename(QFile::encodeName(newer).constData(), sourceName.constData());
            expectedSource = "a newer log";
        } else if (change == QLatin1String("rewrite")) {
            QFile file(source);
            if (file.open(QIODevice::ReadWrite))
                file.write("X");
            expectedSource = data;
            expectedSource[0] = 'X';
        } else if (change == QLatin1String("remove")) {
            ::unlink(sourceName.constData());
            expectedSource.clear();
        }
        return true;
    };
    const FileResult result = moveFile(source, target, ExistingTarget::ToTrash, progress);
    QVERIFY(calls > 1);
    QVERIFY2(result.ok() == ok, qPrintable(Texts::fault(result)));
    // The copy of what was read stays; the source, as the other program left it, stays too.
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(checksum(copy.readAll()), checksum(data));
    if (ok) {
        QVERIFY(!QFileInfo::exists(source));
        return;
    }
    QVERIFY(Texts::fault(result).contains(QStringLiteral("変更")));
    QCOMPARE(checksum(dir.read(QStringLiteral("src/log.txt"))), checksum(expectedSource));
    QCOMPARE(dir.exists(QStringLiteral("src/log.txt")), !expectedSource.isEmpty());
}

void TestFaultsBatch::renameRefused_data()
{
    // A move out of a folder the user may not change: the rename is refused, so the file is
    // copied, the source stays, and the item says why.
    QTest::addColumn<QString>("folder");
    QTest::newRow("folder without write permission") << "readonly";
    QTest::newRow("sticky folder, another user's file") << "sticky";
}

void TestFaultsBatch::renameRefused()
{
    QFETCH(QString, folder);
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    TestDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    const QByteArray data = patterned(200000, 'r');
    const QString source = dir.createFile(QStringLiteral("src/a.jpg"), data);
    QVERIFY(::chmod(QFile::encodeName(src).constData(), folder == QLatin1String("sticky") ? 01777 : 0755) ==
            0);
    QVERIFY(::chmod(QFile::encodeName(dst).constData(), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0644) == 0);

    // This thread only, as the user nobody: the kernel itself refuses.
    constexpr uid_t Nobody = 65534;
    ::setfsgid(Nobody);
    ::setfsuid(Nobody);
    FileResult result;
    {
        const auto back = qScopeGuard([] {
            ::setfsuid(0);
            ::setfsgid(0);
        });
        result = moveFile(source, dst + QStringLiteral("/photo0001.jpg"), ExistingTarget::ToTrash);
    }
    QVERIFY(::setfsuid(0) == 0);
    QVERIFY(!result.ok());
    QVERIFY2(Texts::fault(result).contains(QStringLiteral("移動元を削除できません")),
             qPrintable(Texts::fault(result)));
    QCOMPARE(dir.read(QStringLiteral("src/a.jpg")), data);
    QCOMPARE(dir.read(QStringLiteral("dst/photo0001.jpg")), data);
    QCOMPARE(dir.files(QStringLiteral("dst")), QStringList{QStringLiteral("photo0001.jpg")});
}

void TestFaultsBatch::procHidden_data()
{
    // /proc hidden in a mount namespace of a child process: the unnamed temporary cannot be named
    // through /proc/self/fd, and the copy must still arrive.
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("existing");
    QTest::addColumn<bool>("occupied");
    QTest::newRow("copy") << false << int(ExistingTarget::ToTrash) << false;
    QTest::newRow("copy over a selected file") << false << int(ExistingTarget::Replace) << true;
    QTest::newRow("copy over a file that goes to the trash") << false << int(ExistingTarget::ToTrash) << true;
    QTest::newRow("move to another file system") << true << int(ExistingTarget::ToTrash) << false;
}

void TestFaultsBatch::procHidden()
{
    QFETCH(bool, move);
    QFETCH(int, existing);
    QFETCH(bool, occupied);
    TestDir dir;
    const TrashHomeScope trashHome(dir.mkdir(QStringLiteral("data")));
    const QString other = dir.mkdir(QStringLiteral("other"));
    Tmpfs tmpfs(other, 8192);
    if (!tmpfs.ok())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs (needs root): ") + tmpfs.error()));
    const QByteArray data = patterned(500000, 'p');
    const QString source = dir.createFile(QStringLiteral("src/a.jpg"), data);
    const QString dst = move ? other : dir.mkdir(QStringLiteral("dst"));
    const QString target = dst + QStringLiteral("/photo0001.jpg");
    if (occupied)
        dir.createFile(QStringLiteral("dst/photo0001.jpg"), "old");

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // 2: the namespace or the mount was refused; 3: /proc still there; 0/1: the result.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, "size=4k") != 0)
            ::_exit(2);
        if (::access("/proc/self/fd", F_OK) == 0)
            ::_exit(3);
        const FileResult result = move ? moveFile(source, target, ExistingTarget(existing))
                                       : copyFile(source, target, ExistingTarget(existing));
        ::_exit(result.ok() ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        QSKIP("cannot hide /proc: no mount namespace here");
    QCOMPARE(WEXITSTATUS(status), 0);
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(checksum(copy.readAll()), checksum(data));
    QCOMPARE(dir.exists(QStringLiteral("src/a.jpg")), !move);
    const auto after = contents(dst);
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QVERIFY2(!isTemporaryName(QString::fromLatin1(it.key())), it.key().constData());
}

void TestFaultsBatch::twoWriters_data()
{
    copyAndMoveRows();
}

void TestFaultsBatch::twoWriters()
{
    // Two programs write the same new name at the same moment, round after round: one file ends
    // under the name, the other in the Trash; neither is lost.
    QFETCH(bool, move);
    TestDir dir;
    const TrashHomeScope trashHome(dir.mkdir(QStringLiteral("data")));
    dir.mkdir(QStringLiteral("dst"));
    constexpr int Rounds = 40;
    for (int round = 0; round < Rounds; ++round) {
        const QByteArray a = patterned(20000 + round, 'a');
        const QByteArray b = patterned(30000 + round, 'b');
        const QString sourceA = dir.createFile(QStringLiteral("src/a%1.jpg").arg(round), a);
        const QString sourceB = dir.createFile(QStringLiteral("src/b%1.jpg").arg(round), b);
        const QString target = dir.filePath(QStringLiteral("dst/photo%1.jpg").arg(round));
        std::atomic<int> ready{0};
        FileResult resultA;
        FileResult resultB;
        const auto writer = [&](const QString& source, FileResult& result) {
            ++ready;
            while (ready.load() < 2) {
            }
            result = move ? moveFile(source, target, ExistingTarget::ToTrash)
                          : copyFile(source, target, ExistingTarget::ToTrash);
        };
        std::thread first(writer, sourceA, std::ref(resultA));
        std::thread second(writer, sourceB, std::ref(resultB));
        first.join();
        second.join();
        QVERIFY2(resultA.ok(), qPrintable(Texts::fault(resultA)));
        QVERIFY2(resultB.ok(), qPrintable(Texts::fault(resultB)));
        QSet<QByteArray> found;
        for (const QString& path : {target, resultA.trashed.path, resultB.trashed.path}) {
            QFile file(path);
            if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
                found.insert(checksum(file.readAll()));
        }
        QCOMPARE(found, (QSet<QByteArray>{checksum(a), checksum(b)}));
        QCOMPARE(dir.exists(QStringLiteral("src/a%1.jpg").arg(round)), !move);
    }
}

void TestFaultsBatch::readBackMismatch_data()
{
    // A batch moves three files to another medium, which changes one byte of b.jpg's copy.
    QTest::addColumn<QString>("medium");
    QTest::addColumn<int>("workers");
    for (const int workers : workerCounts) {
        QTest::addRow("tmpfs, %d workers", workers) << "tmpfs" << workers;
        QTest::addRow("FAT, %d workers", workers) << "fat" << workers;
    }
}

void TestFaultsBatch::readBackMismatch()
{
    QFETCH(QString, medium);
    QFETCH(int, workers);
    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    std::unique_ptr<Tmpfs> tmpfs;
    std::unique_ptr<FatMount> fat;
    if (medium == QLatin1String("tmpfs")) {
        tmpfs = std::make_unique<Tmpfs>(dst, 16 * 1024);
        if (!tmpfs->ok())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs (needs root): ") + tmpfs->error()));
    } else {
        fat = std::make_unique<FatMount>(dir.filePath(QStringLiteral("fat.img")), dst);
        if (!fat->ok())
            QSKIP(qPrintable(QStringLiteral("no FAT medium through FUSE: ") + fat->error()));
    }
    // The medium spoils b.jpg's copy: known by its size, whichever worker writes it.
    const qint64 spoiled = 300 * 1024 + 2;
    dir.createFile(QStringLiteral("src/a.jpg"), patterned(300 * 1024 + 1, 'a'));
    dir.createFile(QStringLiteral("src/b.jpg"), patterned(spoiled, 'b'));
    dir.createFile(QStringLiteral("src/c.jpg"), patterned(300 * 1024 + 3, 'c'));
    const BatchPlan plan = planFor(src, dst + QLatin1Char('/'), QStringLiteral("photo"), QStringLiteral("1"));
    const auto srcBefore = contents(src);
    const auto dstBefore = contents(dst);

    BatchOptions options = withWorkers(workers);
    options.measure = true;
    std::atomic<int> hooked{0};
    const auto clear = qScopeGuard([] { engineHooks() = EngineHooks(); });
    engineHooks().readingBack = [&](const QByteArray& copy) {
        ++hooked;
        const int fd = ::open(copy.constData(), O_RDWR | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0)
            qFatal("cannot open the copy %s", copy.constData());
        if (st.st_size == spoiled) {
            char byte = 0;
            if (::pread(fd, &byte, 1, 1000) != 1)
                qFatal("cannot read the copy %s", copy.constData());
            byte ^= 1;
            // Unseen but for the content: the times stay.
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            if (::pwrite(fd, &byte, 1, 1000) != 1 || ::futimens(fd, times) != 0 || ::fsync(fd) != 0)
                qFatal("cannot change the copy %s", copy.constData());
        }
        ::close(fd);
    };
    BatchRun run(plan, true, options);
    const BatchOutcome result = run.run();
    QCOMPARE(hooked.load(), 3);
    QCOMPARE(outcomeText(result), QStringLiteral("DFD"));
    QVERIFY((result.items.at(1).failure.fault == Fault::ReadBackMismatch));
    QCOMPARE(result.readBackCount(), 3);
    verifyNoLoss(plan, result, true, src, dst, srcBefore, dstBefore);
    QVERIFY(QFileInfo::exists(src + QStringLiteral("/b.jpg")));
    QVERIFY(!QFileInfo::exists(dst + QStringLiteral("/photo0002.jpg")));
    // The bar counted every file twice: the copy and its reading back.
    const auto bytes = run.bytes();
    QVERIFY(bytes);
    const qint64 total = 2 * (300 * 1024 * 3 + 6);
    QCOMPARE(bytes->second, total);
    QCOMPARE(bytes->first, total);
    const QString report = Texts::batchReport(plan, result);
    QVERIFY2(report.contains(QStringLiteral("b.jpg: ") + Texts::fault(result.items.at(1).failure)),
             qPrintable(report));
    QVERIFY2(
        report.contains(QStringLiteral("読み直して元と比べたファイル 3 個のうち、1 個が一致しませんでした")),
        qPrintable(report));
}

void TestFaultsBatch::twoEnginesOnFat_data()
{
    // source: where the two engines' files come from. replaceable: the first engine finds at the name
    // a selected file of its own batch (content already elsewhere), which it may replace, while the
    // second engine sees only some file that has to go to the Trash.
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("replaceable");
    for (const bool replaceable : {false, true}) {
        const char* at = replaceable ? ", over a file one of them may replace" : "";
        QTest::addRow("copy from disk%s", at) << false << "disk" << replaceable;
        QTest::addRow("move from disk%s", at) << true << "disk" << replaceable;
        QTest::addRow("move within FAT%s", at) << true << "fat" << replaceable;
    }
}

void TestFaultsBatch::twoEnginesOnFat()
{
    // Two batches (two windows, or two slots on one folder) claim the same names in one folder of a
    // FAT card, where names can only be claimed by looking first. Round after round, no file is lost,
    // and an engine that says it succeeded left its file under the name (or the other engine put it
    // in the Trash after it arrived).
    QFETCH(bool, move);
    QFETCH(QString, source);
    QFETCH(bool, replaceable);
    TestDir dir;
    const TrashHomeScope trashHome(dir.mkdir(QStringLiteral("data")));
    const auto write = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };

    // fusefat cannot grow a folder beyond a few dozen long names (its Trash folder included): a new
    // card every few rounds, a folder per round.
    constexpr int Cards = 5;
    constexpr int RoundsPerCard = 8;
    std::unique_ptr<FatMount> mount;
    for (int round = 0; round < Cards * RoundsPerCard; ++round) {
        const QString fat = dir.filePath(QStringLiteral("fat%1").arg(round / RoundsPerCard));
        if (round % RoundsPerCard == 0) {
            QVERIFY(QDir().mkpath(fat));
            mount.reset();
            mount = std::make_unique<FatMount>(fat + QStringLiteral(".img"), fat, 16);
            if (!mount->ok())
                QSKIP(qPrintable(QStringLiteral("no FAT medium through FUSE: ") + mount->error()));
        }
        const QString dst = fat + QStringLiteral("/dst%1").arg(round);
        const QString src = source == QLatin1String("fat") ? fat + QStringLiteral("/src%1").arg(round)
                                                           : dir.mkdir(QStringLiteral("src%1").arg(round));
        QVERIFY(QDir().mkpath(dst) && QDir().mkpath(src));
        const QByteArray a = patterned(20000 + round, 'a');
        const QByteArray b = patterned(30000 + round, 'b');
        const QString sourceA = src + QStringLiteral("/a.jpg");
        const QString sourceB = src + QStringLiteral("/b.jpg");
        const QString target = dst + QStringLiteral("/photo0001.jpg");
        QVERIFY(write(sourceA, a) && write(sourceB, b));
        // As the batch judges it: the file at the name is one of its selected files, already copied.
        std::optional<FileIdentity> judged;
        if (replaceable) {
            QVERIFY(write(target, patterned(1000 + round, 'x')));
            judged = fileIdentity(target);
            QVERIFY(judged);
        }
        std::atomic<int> ready{0};
        FileResult resultA;
        FileResult resultB;
        const auto engine = [&](const QString& from, ExistingTarget existing, FileResult& result) {
            ++ready;
            while (ready.load() < 2) {
            }
            const std::optional<FileIdentity> mine =
                existing == ExistingTarget::Replace ? judged : std::nullopt;
            result = move ? moveFile(from, target, existing, {}, mine)
                          : copyFile(from, target, existing, {}, mine);
        };
        std::thread first(engine, sourceA, replaceable ? ExistingTarget::Replace : ExistingTarget::ToTrash,
                          std::ref(resultA));
        std::thread second(engine, sourceB, ExistingTarget::ToTrash, std::ref(resultB));
        first.join();
        second.join();

        const QByteArray underName = fileChecksum(target);
        const QByteArray trashedA =
            resultA.trashed.isEmpty() ? QByteArray() : fileChecksum(resultA.trashed.path);
        const QByteArray trashedB =
            resultB.trashed.isEmpty() ? QByteArray() : fileChecksum(resultB.trashed.path);
        const struct
        {
            const FileResult& result;
            const QByteArray& data;
            const QString& source;
            const QByteArray& trashedByOther;
        } engines[] = {{resultA, a, sourceA, trashedB}, {resultB, b, sourceB, trashedA}};
        for (const auto& e : engines) {
            const QString where = QStringLiteral("round %1, %2: %3")
                                      .arg(round)
                                      .arg(QFileInfo(e.source).fileName(), Texts::fault(e.result));
            const QByteArray sum = checksum(e.data);
            const bool atSource = fileChecksum(e.source) == sum;
            if (e.result.ok()) {
                QVERIFY2(underName == sum || e.trashedByOther == sum, qPrintable(where));
                QVERIFY2(atSource == !move, qPrintable(where));
            } else {
                // A failure keeps the source, and is never a half-done move.
                QVERIFY2(atSource, qPrintable(where));
            }
            // Never lost, whatever was reported.
            QVERIFY2(atSource || underName == sum || trashedA == sum || trashedB == sum, qPrintable(where));
        }
        const QStringList left = QDir(dst).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left.filter(QStringLiteral(".mavelor-")).isEmpty(), qPrintable(left.join(u' ')));
    }
}

QTEST_GUILESS_MAIN(TestFaultsBatch)
#include "tst_faults_batch.moc"
