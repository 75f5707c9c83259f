// The batch engine against the hazards that lose files: every file's content is compared by
// checksum before and after, in copy mode and in move mode.
#include "BatchCopy.h"
#include "FileCopy.h"
#include "TestDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

// SHA-256 of every file directly inside the folders, hidden ones included (a left-over
// temporary file shows up), by absolute name.
QMap<QString, QByteArray> contents(const QStringList& folders)
{
    QMap<QString, QByteArray> sums;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(&file);
            sums.insert(QDir::cleanPath(dir.filePath(name)), hash.result().toHex());
        }
    }
    return sums;
}

ItemState stateOf(QChar c)
{
    switch (c.unicode()) {
    case u'D':
        return ItemState::Done;
    case u'S':
        return ItemState::Same;
    case u'F':
        return ItemState::Failed;
    default:
        return ItemState::NotRun;
    }
}

// Lowers the file size limit for this process for as long as it lives; writes past it fail
// with EFBIG instead of a signal.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (bytes == 0)
            return;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_old);
        if (m_oldHandler != SIG_ERR && m_oldHandler != nullptr)
            std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const { return m_active; }

private:
    struct rlimit m_old = {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

// A read-only view of a folder through a bind mount, removed again at the end.
class ReadOnlyMount
{
public:
    ReadOnlyMount(const QString& folder, const QString& mountPoint) : m_point(QFile::encodeName(mountPoint))
    {
        const QByteArray source = QFile::encodeName(folder);
        if (::mount(source.constData(), m_point.constData(), nullptr, MS_BIND, nullptr) != 0) {
            m_error = qt_error_string(errno);
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, m_point.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            m_error = qt_error_string(errno);
    }
    ~ReadOnlyMount()
    {
        if (m_mounted)
            ::umount2(m_point.constData(), MNT_DETACH);
    }
    bool ok() const { return m_mounted && m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    QByteArray m_point;
    QString m_error;
    bool m_mounted = false;
};

dev_t deviceOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}
} // namespace

class TestBatchCopy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hazards_data();
    void hazards();
    void keepsTimeAndMode_data();
    void keepsTimeAndMode();
    void sourceNotAFile_data();
    void sourceNotAFile();
    void failureReport();
};

void TestBatchCopy::hazards_data()
{
    // layout: where the destination is. same: the source folder; other: another folder on the
    // same file system; shm: /dev/shm, another file system; readonly: a read-only bind mount;
    // file: a path below a plain file.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("sources");  // created in the source folder, in list order
    QTest::addColumn<QStringList>("existing"); // in the destination; name@source makes a hard link
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("sizeLimit"); // RLIMIT_FSIZE in bytes, 0 for none
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("outcome"); // per item in list order: D done, S same, F failed

    struct Hazard
    {
        const char* name;
        const char* layout;
        QStringList sources;
        QStringList existing;
        const char* start;
        int sizeLimit;
        const char* copyOutcome;
        const char* moveOutcome;
    };
    const Hazard hazards[] = {
        {"target is a pending source", "same", {"a.jpg", "photo0001.jpg"}, {}, "1", 0, "DD", "DD"},
        {"chain of three", "same", {"a.jpg", "photo0001.jpg", "photo0002.jpg"}, {}, "1", 0, "DDD", "DDD"},
        {"target is a source beyond the limit", "same", {"a.jpg", "photo9999.jpg"}, {}, "9999", 0, "F", "F"},
        {"hard link of the source as target", "other", {"a.jpg"}, {"photo0001.jpg@a.jpg"}, "1", 0, "S", "S"},
        {"read-only destination", "readonly", {"a.jpg", "b.jpg"}, {"photo0001.jpg"}, "1", 0, "FF", "FF"},
        {"destination is a file", "file", {"a.jpg"}, {}, "1", 0, "F", "F"},
        // Within one file system the move is a rename and writes nothing.
        {"write fails half way", "other", {"a.jpg", "b.jpg"}, {"photo0001.jpg"}, "1", 96 * 1024, "FF", "DD"},
        {"write fails half way, other file system",
         "shm",
         {"a.jpg"},
         {"photo0001.jpg"},
         "1",
         96 * 1024,
         "F",
         "F"},
        {"other file system", "shm", {"a.jpg", "b.jpg"}, {"photo0002.jpg"}, "1", 0, "DD", "DD"},
    };
    for (const Hazard& h : hazards) {
        for (const bool move : {false, true}) {
            QTest::addRow("%s, %s", h.name, move ? "move" : "copy")
                << h.layout << h.sources << h.existing << h.start << h.sizeLimit << move
                << (move ? h.moveOutcome : h.copyOutcome);
        }
    }
}

void TestBatchCopy::hazards()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, existing);
    QFETCH(QString, start);
    QFETCH(int, sizeLimit);
    QFETCH(bool, move);
    QFETCH(QString, outcome);

    TestDir dir;
    QVERIFY(dir.isValid());
    const QString src = dir.mkdir(QStringLiteral("src"));
    QTemporaryDir shm(QStringLiteral("/dev/shm/mavelor-test-XXXXXX"));
    QString dst; // where the files land, as the file system sees it
    QString destinationText;
    if (layout == QLatin1String("same")) {
        dst = src;
    } else if (layout == QLatin1String("shm")) {
        if (!shm.isValid() || deviceOf(shm.path()) == deviceOf(src))
            QSKIP("/dev/shm is missing or on the same file system as the temporary folder");
        dst = shm.path();
    } else {
        dst = dir.mkdir(QStringLiteral("dst"));
    }
    destinationText = dst + QLatin1Char('/');

    // Sources large enough that a lowered size limit stops the write half way.
    for (const QString& name : sources)
        dir.createFile(QStringLiteral("src/") + name, randomBytes(256 * 1024 + 17));
    for (const QString& entry : existing) {
        const QStringList parts = entry.split(QLatin1Char('@'));
        const QString target = dst + QLatin1Char('/') + parts.at(0);
        if (parts.size() == 2) {
            QVERIFY(::link(QFile::encodeName(src + QLatin1Char('/') + parts.at(1)).constData(),
                           QFile::encodeName(target).constData()) == 0);
        } else {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(randomBytes(1000));
        }
    }

    std::unique_ptr<ReadOnlyMount> readOnly;
    if (layout == QLatin1String("readonly")) {
        const QString point = dir.mkdir(QStringLiteral("ro"));
        readOnly = std::make_unique<ReadOnlyMount>(dst, point);
        if (!readOnly->ok())
            QSKIP(qPrintable(QStringLiteral("cannot make a read-only bind mount: ") + readOnly->error()));
        destinationText = point + QLatin1Char('/');
    } else if (layout == QLatin1String("file")) {
        dir.createFile(QStringLiteral("plain"), "not a folder");
        destinationText = dir.filePath(QStringLiteral("plain")) + QLatin1Char('/');
    }

    BatchRequest request;
    request.newPath = destinationText;
    request.oldPath = src + QLatin1Char('/');
    request.fixedPart = QStringLiteral("photo");
    request.startNumber = start;
    request.selectedNames = sources;
    const BatchPlan plan = planBatch(request);
    QCOMPARE(plan.items.size(), outcome.size());

    const QStringList folders = src == dst ? QStringList{src} : QStringList{src, dst};
    const QMap<QString, QByteArray> before = contents(folders);

    BatchOutcome result;
    {
        FileSizeLimit limit(static_cast<rlim_t>(sizeLimit));
        if (sizeLimit > 0 && !limit.active())
            QSKIP("cannot lower RLIMIT_FSIZE");
        result = runBatch(plan, move);
    }

    // What must be there now: each item that was done carries its source's old content under its
    // target; a moved source is gone unless another item's target took its name.
    QMap<QString, QByteArray> expected = before;
    QMap<QString, QByteArray> written;
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        const ItemOutcome& item = result.items.at(i);
        QVERIFY2(item.state == stateOf(outcome.at(i)),
                 qPrintable(QStringLiteral("item %1: %2").arg(i).arg(item.error)));
        if (item.state == ItemState::Failed)
            QVERIFY(!item.error.isEmpty());
        if (item.state != ItemState::Done)
            continue;
        const QString source = QDir::cleanPath(plan.items.at(i).oldName);
        written.insert(
            QDir::cleanPath(dst + QLatin1Char('/') + QFileInfo(plan.items.at(i).newName).fileName()),
            before.value(source));
        if (move)
            expected.remove(source);
    }
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        expected.insert(it.key(), it.value());
    QCOMPARE(contents(folders), expected);
    QCOMPARE(result.failedCount(), static_cast<int>(outcome.count(QLatin1Char('F'))));
}

void TestBatchCopy::keepsTimeAndMode_data()
{
    QTest::addColumn<bool>("otherFileSystem");
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("size");
    QTest::addColumn<uint>("mode");

    QTest::newRow("copy") << false << false << 300000 << 0640u;
    QTest::newRow("copy, empty file") << false << false << 0 << 0640u;
    // Bits the umask would take from a new file.
    QTest::newRow("copy, writable by all") << false << false << 1000 << 0666u;
    QTest::newRow("copy, read-only") << false << false << 1000 << 0400u;
    QTest::newRow("copy to another file system") << true << false << 3 * 1024 * 1024 + 5 << 0640u;
    QTest::newRow("move to another file system") << true << true << 3 * 1024 * 1024 + 5 << 0666u;
}

void TestBatchCopy::keepsTimeAndMode()
{
    QFETCH(bool, otherFileSystem);
    QFETCH(bool, move);
    QFETCH(int, size);
    QFETCH(uint, mode);
    ::umask(022);

    TestDir dir;
    QTemporaryDir shm(QStringLiteral("/dev/shm/mavelor-test-XXXXXX"));
    if (otherFileSystem && (!shm.isValid() || deviceOf(shm.path()) == deviceOf(dir.path())))
        QSKIP("/dev/shm is missing or on the same file system as the temporary folder");
    const QString target = (otherFileSystem ? shm.path() : dir.mkdir(QStringLiteral("dst"))) + "/t.bin";

    const QByteArray data = randomBytes(size);
    const QDateTime stamp(QDate(2001, 2, 3), QTime(4, 5, 6, 789), Qt::UTC);
    const QString source = dir.createFile(QStringLiteral("s.bin"), data, stamp);
    QVERIFY(::chmod(QFile::encodeName(source).constData(), mode) == 0);

    const FileResult result = move ? moveFile(source, target, ExistingTarget::Replace)
                                   : copyFile(source, target, ExistingTarget::Replace);
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(QFileInfo::exists(source), !move);

    struct stat st;
    QVERIFY(::stat(QFile::encodeName(target).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode);
    QCOMPARE(QFileInfo(target).lastModified().toUTC(), stamp);
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), data);
}

void TestBatchCopy::sourceNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("ok");
    for (const bool move : {false, true}) {
        const char* mode = move ? "move" : "copy";
        QTest::addRow("named pipe, %s", mode) << "fifo" << move << false; // must not hang on open
        QTest::addRow("folder, %s", mode) << "folder" << move << false;
        QTest::addRow("dangling link, %s", mode) << "dangling" << move << false;
        QTest::addRow("link to a file, %s", mode) << "link" << move << true;
    }
}

void TestBatchCopy::sourceNotAFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, move);
    QFETCH(bool, ok);

    TestDir dir;
    const QByteArray real = QFile::encodeName(dir.createFile(QStringLiteral("real.bin"), "content"));
    const QString source = dir.filePath(QStringLiteral("s"));
    const QByteArray name = QFile::encodeName(source);
    if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(name.constData(), 0644) == 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(::mkdir(name.constData(), 0755) == 0);
    else if (kind == QLatin1String("dangling"))
        QVERIFY(::symlink("nowhere", name.constData()) == 0);
    else
        QVERIFY(::symlink(real.constData(), name.constData()) == 0);
    const QString target = dir.mkdir(QStringLiteral("dst")) + QStringLiteral("/t");

    const FileResult result = move ? moveFile(source, target, ExistingTarget::Replace)
                                   : copyFile(source, target, ExistingTarget::Replace);
    QCOMPARE(result.ok, ok);
    QVERIFY(result.ok || !result.reason.isEmpty());
    // A link gives its content; the file it points to always stays.
    QCOMPARE(dir.read(QStringLiteral("real.bin")), QByteArray("content"));
    QCOMPARE(dir.files(QStringLiteral("dst")), ok ? QStringList{"t"} : QStringList{});
    if (ok)
        QCOMPARE(dir.read(QStringLiteral("dst/t")), QByteArray("content"));
    struct stat st;
    QCOMPARE(::lstat(name.constData(), &st) == 0, !(ok && move));
}

void TestBatchCopy::failureReport()
{
    // Seven files into a folder that does not exist: one report, five names, the rest counted.
    TestDir dir;
    QStringList names;
    for (int i = 1; i <= 7; ++i) {
        names << QStringLiteral("f%1.txt").arg(i);
        dir.createFile(names.last(), "x");
    }
    BatchRequest request;
    request.newPath = dir.filePath(QStringLiteral("missing")) + QLatin1Char('/');
    request.oldPath = dir.path() + QLatin1Char('/');
    request.startNumber = QStringLiteral("9998");
    request.selectedNames = names;
    const BatchPlan plan = planBatch(request);
    const BatchOutcome outcome = runBatch(plan, true);

    QCOMPARE(outcome.failedCount(), 2);
    QCOMPARE(dir.files(), names); // a failed move deletes nothing
    const QString report = batchReport(plan, outcome);
    QVERIFY2(report.contains(QStringLiteral("10000")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("2 個")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("f1.txt: ") + qt_error_string(ENOENT)), qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("f2.txt: ")));
    QVERIFY(!report.contains(QStringLiteral("f3.txt")));

    // Many failures: the first five by name, the others counted.
    request.startNumber = QStringLiteral("1");
    const BatchPlan all = planBatch(request);
    const QString many = batchReport(all, runBatch(all, false));
    QVERIFY(many.contains(QStringLiteral("7 個")));
    QVERIFY(many.contains(QStringLiteral("f5.txt: ")));
    QVERIFY(!many.contains(QStringLiteral("f6.txt")));
    QVERIFY2(many.contains(QStringLiteral("ほか 2 個")), qPrintable(many));

    // A clean batch says nothing.
    QCOMPARE(batchReport(BatchPlan{}, BatchOutcome{}), QString());
}

QTEST_GUILESS_MAIN(TestBatchCopy)
#include "tst_batchcopy.moc"
