// The batch engine against the hazards that lose files: every file's content is compared by
// checksum before and after, in copy mode and in move mode.
#include "BatchChecks.h"
#include "CopyOrMove.h"
#include "EngineHooks.h"
#include "FileCopy.h"
#include "FolderScan.h"
#include "NativeName.h"
#include "SlotClick.h"
#include "TestDir.h"
#include "TestMounts.h"
#include "Texts.h"
#include "TrashHome.h"
#include "WorkerGate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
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
            const QByteArray sum = fileChecksum(dir.filePath(name));
            if (!sum.isEmpty())
                sums.insert(QDir::cleanPath(dir.filePath(name)), sum);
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

// By the name's bytes: QFile would take a name that is not UTF-8 as some other name.
bool writeNew(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

std::optional<QByteArray> readBytes(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray content;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return content;
}

// Small folders described in text: "a.jpg:A" a file whose 4096 bytes are all 'A', "b.jpg=a.jpg" a
// hard link of a.jpg, "l.jpg->a.jpg" a symbolic link to a.jpg.
constexpr int TaggedSize = 4096;

bool makeEntries(const QString& folder, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const QByteArray base = NativeName::encode(folder) + '/';
        if (const qsizetype arrow = entry.indexOf(QStringLiteral("->")); arrow > 0) {
            if (::symlink(NativeName::encode(entry.mid(arrow + 2)).constData(),
                          (base + NativeName::encode(entry.left(arrow))).constData()) != 0)
                return false;
        } else if (const qsizetype equals = entry.indexOf(QLatin1Char('=')); equals > 0) {
            if (::link((base + NativeName::encode(entry.mid(equals + 1))).constData(),
                       (base + NativeName::encode(entry.left(equals))).constData()) != 0)
                return false;
        } else {
            const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
            if (!writeNew(base + NativeName::encode(entry.left(colon)),
                          QByteArray(TaggedSize, entry.at(colon + 1).toLatin1())))
                return false;
        }
    }
    return true;
}

// One entry in the same words: a link as "->", any file by the tag of its content ("?" when the
// content is not one tag's).
QString describe(const QByteArray& path, const QString& name)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return name + QStringLiteral(":missing");
    if (S_ISLNK(st.st_mode)) {
        char to[4096];
        const ssize_t n = ::readlink(path.constData(), to, sizeof to);
        return name + QStringLiteral("->") + NativeName::decode(QByteArray(to, n < 0 ? 0 : int(n)));
    }
    const std::optional<QByteArray> read = readBytes(path);
    if (!read)
        return name + QStringLiteral(":unreadable");
    const QByteArray& content = *read;
    const bool tagged = content.size() == TaggedSize && content.count(content.at(0)) == TaggedSize;
    return name + QLatin1Char(':') + (tagged ? QChar::fromLatin1(content.at(0)) : QChar(u'?'));
}

// Every entry but folders, dangling links and hidden temporaries included, by its exact bytes.
QStringList describeFolder(const QString& folder)
{
    QStringList entries;
    const QByteArray root = NativeName::encode(folder);
    if (DIR* dir = ::opendir(root.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (entry->d_type != DT_DIR)
                entries << describe(root + '/' + name, NativeName::decode(name));
        }
        ::closedir(dir);
    }
    entries.sort();
    return entries;
}

BatchPlan inPlacePlan(const QString& folder, const QStringList& selected, const QString& start)
{
    return SlotClick{folder, selected, folder + QLatin1Char('/'), QStringLiteral("photo"), start}.plan();
}

// Workers that wait for each other: each arrival waits, at most `longest`, until `count` have come.
class Meeting
{
public:
    bool arrive(int count, std::chrono::milliseconds longest)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_arrived;
        m_came.notify_all();
        return m_came.wait_for(lock, longest, [&] { return m_arrived >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_came;
    int m_arrived = 0;
};

// Runs a batch on a thread of its own until `held` workers are at the gate, then stops it: its outcome,
// and the ms from the stop to its end (-1 where the workers did not come to the gate).
std::pair<BatchOutcome, qint64> stopOnceHeld(const BatchPlan& plan, bool move, BatchOptions options,
                                             WorkerGate& gate, int held)
{
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    options.stop = stop;
    BatchOutcome outcome;
    std::thread runner([&] { outcome = runBatch(plan, move, options); });
    const bool came = gate.waitHolding(held, std::chrono::seconds(5));
    QElapsedTimer sinceStop;
    sinceStop.start();
    *stop = true;
    runner.join();
    return {outcome, came ? sinceStop.elapsed() : -1};
}

// A copy of two small files with two workers: how many of its items met the other under way, 2 where
// they ran side by side; -1 where they were not both copied.
int itemsSideBySide(TestDir& dir)
{
    const QString from = dir.mkdir(QStringLiteral("next-src"));
    const QString to = dir.mkdir(QStringLiteral("next-dst"));
    dir.createFile(QStringLiteral("next-src/x.bin"), "x");
    dir.createFile(QStringLiteral("next-src/y.bin"), "y");
    Meeting meeting;
    std::atomic<int> met{0};
    BatchOptions options = withWorkers(2);
    options.onPiece = [&](const QString&, qint64 done) {
        if (done > 0 && meeting.arrive(2, std::chrono::seconds(3)))
            ++met;
    };
    const BatchPlan plan =
        SlotClick{from, {"x.bin", "y.bin"}, to + QLatin1Char('/'), QStringLiteral("q"), QStringLiteral("1")}
            .plan();
    return outcomeText(runBatch(plan, false, options)) == QLatin1String("DD") ? met.load() : -1;
}
} // namespace

class TestBatchCopy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void hazards_data();
    void hazards();
    void keepsTimeAndMode_data();
    void keepsTimeAndMode();
    void sourceNotAFile_data();
    void sourceNotAFile();
    void failureReport();
    void namesAtRunTime_data();
    void namesAtRunTime();
    void namesInAnyEncoding_data();
    void namesInAnyEncoding();
    void nameTakenAfterThePlan_data();
    void nameTakenAfterThePlan();
    void trashReport();
    void finishOrder_data();
    void finishOrder();
    void cancelMidFile();
    void linkBytes_data();
    void linkBytes();
    void stopWhileWorkersAreHeld_data();
    void stopWhileWorkersAreHeld();
    void exitWithAWorkerHeld();
    void targetInAnotherCase_data();
    void targetInAnotherCase();

private:
    QTemporaryDir m_dataHome; // the Trash of these tests, never the user's
    std::unique_ptr<TrashHomeScope> m_trashHome;
};

void TestBatchCopy::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    m_trashHome = std::make_unique<TrashHomeScope>(m_dataHome.path());
}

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
    QTest::addColumn<int>("workers");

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
        // A move between two names of one file takes the source's name away, as mv does.
        {"hard link of the source as target", "other", {"a.jpg"}, {"photo0001.jpg@a.jpg"}, "1", 0, "S", "D"},
        // The new name is the old one, and the file has a second name elsewhere: neither name goes.
        {"target is the source itself, linked elsewhere",
         "same",
         {"photo0001.jpg"},
         {"other.jpg@photo0001.jpg"},
         "1",
         0,
         "S",
         "S"},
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
    for (const int workers : workerCounts) {
        for (const Hazard& h : hazards) {
            for (const bool move : {false, true}) {
                QTest::addRow("%s, %s, %d workers", h.name, move ? "move" : "copy", workers)
                    << h.layout << h.sources << h.existing << h.start << h.sizeLimit << move
                    << (move ? h.moveOutcome : h.copyOutcome) << workers;
            }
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
    QFETCH(int, workers);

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

    const BatchPlan plan = SlotClick{src, sources, destinationText, QStringLiteral("photo"), start}.plan();
    QCOMPARE(plan.items.size(), outcome.size());

    const QStringList folders = src == dst ? QStringList{src} : QStringList{src, dst};
    const QMap<QString, QByteArray> before = contents(folders);

    BatchOutcome result;
    {
        FileSizeLimit limit(static_cast<rlim_t>(sizeLimit));
        if (sizeLimit > 0 && !limit.active())
            QSKIP("cannot lower RLIMIT_FSIZE");
        result = runBatch(plan, move, withWorkers(workers));
    }

    // What must be there now: each item that was done carries its source's old content under its
    // target; a moved source is gone unless another item's target took its name.
    QMap<QString, QByteArray> expected = before;
    QMap<QString, QByteArray> written;
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        const ItemOutcome& item = result.items.at(i);
        QVERIFY2(item.state == stateOf(outcome.at(i)),
                 qPrintable(QStringLiteral("item %1: %2").arg(i).arg(Texts::fault(item.failure))));
        if (item.state == ItemState::Failed)
            QVERIFY(!Texts::fault(item.failure).isEmpty());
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
    QVERIFY2(result.ok(), qPrintable(Texts::fault(result)));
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
    QCOMPARE(result.ok(), ok);
    QVERIFY(result.ok() || !Texts::fault(result).isEmpty());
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
    SlotClick click{dir.path(), names, dir.filePath(QStringLiteral("missing")) + QLatin1Char('/'), QString(),
                    QStringLiteral("9998")};
    const BatchPlan plan = click.plan();
    const BatchOutcome outcome = runBatch(plan, true, withWorkers());

    QCOMPARE(outcome.failedCount(), 2);
    QCOMPARE(dir.files(), names); // a failed move deletes nothing
    const QString report = Texts::batchReport(plan, outcome);
    QVERIFY2(report.contains(QStringLiteral("10000")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("2 個")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("f1.txt: ファイルまたはフォルダがありません (") +
                             qt_error_string(ENOENT) + QLatin1Char(')')),
             qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("f2.txt: ")));
    QVERIFY(!report.contains(QStringLiteral("f3.txt")));

    // Many failures: the first five by name, the others counted.
    click.number = QStringLiteral("1");
    const BatchPlan all = click.plan();
    const QString many = Texts::batchReport(all, runBatch(all, false, withWorkers()));
    QVERIFY(many.contains(QStringLiteral("7 個")));
    QVERIFY(many.contains(QStringLiteral("f5.txt: ")));
    QVERIFY(!many.contains(QStringLiteral("f6.txt")));
    QVERIFY2(many.contains(QStringLiteral("ほか 2 個")), qPrintable(many));

    // A clean batch says nothing.
    QCOMPARE(Texts::batchReport(BatchPlan{}, BatchOutcome{}), QString());
}

void TestBatchCopy::namesAtRunTime_data()
{
    // Renumbering in the selection's own folder, fixed part "photo". Entries as makeEntries takes them.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("outcome"); // per item: D done, S same, F failed
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("trashed"); // what each item's trashed path holds, in plan order

    const QStringList pair{"a.jpg:A", "photo0001.jpg=a.jpg"};
    const QStringList pairSelected{"a.jpg", "photo0001.jpg"};
    // Each copy is already its target's content; a.jpg must still end under photo0001.jpg.
    QTest::newRow("hard-linked pair, copy")
        << pair << pairSelected << false << "SD"
        << QStringList{"a.jpg:A", "photo0001.jpg:A", "photo0002.jpg:A"} << QStringList{};
    QTest::newRow("hard-linked pair, move")
        << pair << pairSelected << true << "DD" << QStringList{"photo0001.jpg:A", "photo0002.jpg:A"}
        << QStringList{};

    // x.jpg would take photo0001.jpg, which link.jpg reads; link.jpg would take photo0002.jpg, which is
    // x.jpg: neither can go first.
    const QStringList loop{"x.jpg:X", "photo0001.jpg:P", "link.jpg->photo0001.jpg", "photo0002.jpg->x.jpg"};
    const QStringList loopAfter{"link.jpg->photo0001.jpg", "photo0001.jpg:P", "photo0002.jpg->x.jpg",
                                "x.jpg:X"};
    for (const bool move : {false, true}) {
        QTest::addRow("loop of selected names, %s", move ? "move" : "copy")
            << loop << QStringList{"x.jpg", "link.jpg"} << move << "FF" << loopAfter << QStringList{};
    }

    QTest::newRow("unselected file at the target, copy")
        << QStringList{"a.jpg:A", "photo0001.jpg:O"} << QStringList{"a.jpg"} << false << "D"
        << QStringList{"a.jpg:A", "photo0001.jpg:A"} << QStringList{":O"};
    QTest::newRow("unselected file at the target, move")
        << QStringList{"a.jpg:A", "photo0001.jpg:O"} << QStringList{"a.jpg"} << true << "D"
        << QStringList{"photo0001.jpg:A"} << QStringList{":O"};
    // The old content of photo0001.jpg lives on as photo0002.jpg: replaced, not trashed.
    QTest::newRow("selected file already copied, copy")
        << QStringList{"a.jpg:A", "photo0001.jpg:B"} << pairSelected << false << "DD"
        << QStringList{"a.jpg:A", "photo0001.jpg:A", "photo0002.jpg:B"} << QStringList{};
    QTest::newRow("selected file already copied, move")
        << QStringList{"a.jpg:A", "photo0001.jpg:B"} << pairSelected << true << "DD"
        << QStringList{"photo0001.jpg:A", "photo0002.jpg:B"} << QStringList{};
    // A link at the target is itself what makes way; nothing is written through it.
    QTest::newRow("link to the source at the target, copy")
        << QStringList{"a.jpg:A", "photo0001.jpg->a.jpg"} << QStringList{"a.jpg"} << false << "D"
        << QStringList{"a.jpg:A", "photo0001.jpg:A"} << QStringList{"->a.jpg"};
    QTest::newRow("link to another file at the target, move")
        << QStringList{"a.jpg:A", "o.txt:O", "photo0001.jpg->o.txt"} << QStringList{"a.jpg"} << true << "D"
        << QStringList{"o.txt:O", "photo0001.jpg:A"} << QStringList{"->o.txt"};
}

void TestBatchCopy::namesAtRunTime()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, selected);
    QFETCH(bool, move);
    QFETCH(QString, outcome);
    QFETCH(QStringList, after);
    QFETCH(QStringList, trashed);

    TestDir dir;
    QVERIFY(makeEntries(dir.path(), entries));
    const BatchPlan plan = inPlacePlan(dir.path(), selected, QStringLiteral("1"));
    const BatchOutcome result = runBatch(plan, move, withWorkers());

    QCOMPARE(outcomeText(result), outcome);
    QCOMPARE(describeFolder(dir.path()), after);
    QStringList inTrash;
    for (const ItemOutcome& item : result.items) {
        if (item.state == ItemState::Failed)
            QVERIFY(!Texts::fault(item.failure).isEmpty());
        if (!item.trashed.isEmpty())
            inTrash << describe(NativeName::encode(item.trashed.path), QString());
    }
    QCOMPARE(inTrash, trashed);
    QCOMPARE(result.trashedCount(), trashed.size());
}

void TestBatchCopy::nameTakenAfterThePlan_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("workers");
    QTest::addColumn<QStringList>("after");
    const QStringList taken{"photo0001.jpg:O", "photo0002.jpg:B", "photo0003.jpg:P", "photo0004.jpg:A"};
    for (const int workers : {1, 2}) {
        QTest::addRow("copy, %d workers", workers)
            << false << workers << QStringList{"a.jpg:A", "b.jpg:B"} + taken;
        QTest::addRow("move, %d workers", workers) << true << workers << taken;
    }
}

// Names that were free when the batch was planned and are taken when it claims them belong to another
// batch (another window, another computer on a share): they stay, and the item takes the next number
// that is free, past those taken.
void TestBatchCopy::nameTakenAfterThePlan()
{
    QFETCH(bool, move);
    QFETCH(int, workers);
    QFETCH(QStringList, after);
    TestDir dir;
    QVERIFY(makeEntries(dir.path(), {"a.jpg:A", "b.jpg:B"}));
    const BatchPlan plan = inPlacePlan(dir.path(), {"a.jpg", "b.jpg"}, QStringLiteral("1"));
    // Another batch takes two names once this one has looked at the folder, before a.jpg's claim.
    std::once_flag other;
    engineHooks().claiming = [&](const QString&) {
        std::call_once(other, [&] { makeEntries(dir.path(), {"photo0001.jpg:O", "photo0003.jpg:P"}); });
    };
    const BatchOutcome result = runBatch(plan, move, withWorkers(workers));
    engineHooks().claiming = nullptr;

    QCOMPARE(outcomeText(result), QStringLiteral("DD"));
    QCOMPARE(describeFolder(dir.path()), after);
    QCOMPARE(result.trashedCount(), 0);
    QCOMPARE(QFileInfo(result.items.at(0).newName).fileName(), QStringLiteral("photo0004.jpg"));
    QCOMPARE(result.items.at(0).number, 4);
    QVERIFY(result.items.at(1).newName.isEmpty());
    const QString report = Texts::batchReport(plan, result);
    QVERIFY2(report.contains(QStringLiteral("photo0001.jpg → photo0004.jpg")), qPrintable(report));
}

void TestBatchCopy::namesInAnyEncoding_data()
{
    QTest::addColumn<QByteArray>("name"); // the source's name as the file system holds it
    QTest::addColumn<bool>("move");
    const QByteArray latin1("R\xe9sum\xe9 d'\xe9t\xe9.j\xe9g");
    const QByteArray cut("\xe5\x86\x99.\xe5\x86"); // a three-byte letter cut short, in the extension too
    for (const bool move : {false, true}) {
        const char* mode = move ? "move" : "copy";
        QTest::addRow("Latin-1, %s", mode) << latin1 << move;
        QTest::addRow("cut multibyte letter, %s", mode) << cut << move;
    }
}

void TestBatchCopy::namesInAnyEncoding()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, move);

    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    const QByteArray content = randomBytes(70000);
    QVERIFY(writeNew(NativeName::encode(src) + '/' + name, content));
    // The name as the file list reads it leads back to the file.
    const QStringList names = scanFolder(src, EntryKind::Files).value_or(QStringList());
    QCOMPARE(names.size(), 1);
    QCOMPARE(NativeName::encode(names.at(0)), name);

    const BatchPlan plan =
        SlotClick{src, names, dst + QLatin1Char('/'), QStringLiteral("photo"), QStringLiteral("3")}.plan();
    const BatchOutcome result = runBatch(plan, move, withWorkers());
    QVERIFY2(result.items.at(0).state == ItemState::Done,
             qPrintable(Texts::fault(result.items.at(0).failure)));

    // The extension keeps the source's bytes.
    const QByteArray expected = "photo0003" + name.mid(name.lastIndexOf('.'));
    const QStringList landed = scanFolder(dst, EntryKind::Files).value_or(QStringList());
    QCOMPARE(landed.size(), 1);
    QCOMPARE(NativeName::encode(landed.at(0)), expected);
    QCOMPARE(readBytes(NativeName::encode(dst) + '/' + expected), std::optional<QByteArray>(content));
    QCOMPARE(scanFolder(src, EntryKind::Files).value_or(QStringList()).size(), move ? 0 : 1);
    // The temporary folder cannot remove names that are not valid text.
    QCOMPARE(::unlink((NativeName::encode(dst) + '/' + expected).constData()), 0);
    if (!move)
        QCOMPARE(::unlink((NativeName::encode(src) + '/' + name).constData()), 0);
}

void TestBatchCopy::trashReport()
{
    // Seven files renumbered over seven unselected files: all seven old ones go to the Trash, the
    // report counts them and names the first five, in the file list's order.
    TestDir dir;
    QStringList selected;
    QStringList entries;
    for (int i = 1; i <= 7; ++i) {
        selected << QStringLiteral("new%1.jpg").arg(i);
        entries << selected.last() + QStringLiteral(":N")
                << QStringLiteral("photo%1.jpg:O").arg(i, 4, 10, QLatin1Char('0'));
    }
    QVERIFY(makeEntries(dir.path(), entries));
    const BatchPlan plan = inPlacePlan(dir.path(), selected, QStringLiteral("1"));
    const BatchOutcome result = runBatch(plan, true, withWorkers());
    QCOMPARE(outcomeText(result), QStringLiteral("DDDDDDD"));
    QCOMPARE(result.trashedCount(), 7);

    const QString report = Texts::batchReport(plan, result);
    QVERIFY2(report.contains(QStringLiteral("7 個をごみ箱に移しました")), qPrintable(report));
    for (int i = 1; i <= 5; ++i)
        QVERIFY2(report.contains(plan.items.at(i - 1).newName), qPrintable(report));
    QVERIFY2(!report.contains(plan.items.at(5).newName), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("ほか 2 個")), qPrintable(report));
    QVERIFY2(!report.contains(QStringLiteral("できませんでした")), qPrintable(report));
    QVERIFY(report.indexOf(plan.items.at(0).newName) < report.indexOf(plan.items.at(4).newName));

    // The same folder again: nothing left to replace, nothing failed, no message.
    const QStringList others{"z1.jpg", "z2.jpg"};
    QVERIFY(makeEntries(dir.path(), {"z1.jpg:Z", "z2.jpg:Z"}));
    const BatchPlan clean = inPlacePlan(dir.path(), others, QStringLiteral("8"));
    const BatchOutcome quiet = runBatch(clean, false, withWorkers());
    QCOMPARE(outcomeText(quiet), QStringLiteral("DD"));
    QCOMPARE(Texts::batchReport(clean, quiet), QString());
}

void TestBatchCopy::finishOrder_data()
{
    copyAndMoveRows();
}

void TestBatchCopy::finishOrder()
{
    // The first file is large, the others small: side by side, the small ones finish first. The
    // outcome, the numbering and the report must be those of one worker going down the list.
    QFETCH(bool, move);
    const QByteArray large = randomBytes(48 * 1024 * 1024);
    // The bar: one total from its first report on, never going back, ending full.
    qint64 expectedTotal = large.size();
    for (int i = 0; i < 6; ++i)
        expectedTotal += i == 3 ? 0 : 1000 + i;
    QString barFault; // the bar went back or past its end
    int counted = 1;  // times each byte counts: twice where the moved files are read back
    auto run = [&](int workers, QList<int>* finishedOrder) {
        // A move to another file system copies, so the large file takes longest there too.
        TestDir dir;
        const QString src = dir.mkdir(QStringLiteral("src"));
        QTemporaryDir shm(QStringLiteral("/dev/shm/mavelor-test-XXXXXX"));
        const bool otherFileSystem = move && shm.isValid() && deviceOf(shm.path()) != deviceOf(src);
        const QString dst =
            otherFileSystem ? shm.path() + QStringLiteral("/dst") : dir.mkdir(QStringLiteral("dst"));
        QDir().mkpath(dst);
        counted = otherFileSystem ? 2 : 1;
        dir.createFile(QStringLiteral("src/a.bin"), large);
        QStringList names{"a.bin"};
        for (int i = 0; i < 6; ++i) {
            names << QStringLiteral("s%1.bin").arg(i);
            if (i != 3)
                dir.createFile(QStringLiteral("src/") + names.last(), QByteArray(1000 + i, 's'));
        }
        // An unselected file at one target (to the Trash) and a named pipe as a source (fails).
        QFile old(dst + QStringLiteral("/p0003.bin"));
        if (!old.open(QIODevice::NewOnly) || old.write("old") != 3 ||
            ::mkfifo(QFile::encodeName(src + QStringLiteral("/s3.bin")).constData(), 0644) != 0)
            qFatal("cannot set up %s", qPrintable(dst));
        old.close();
        const BatchPlan plan =
            SlotClick{src, names, dst + QLatin1Char('/'), QStringLiteral("p"), QStringLiteral("1")}.plan();
        BatchCallbacks callbacks;
        callbacks.finished = [&](int item, const ItemOutcome&) { finishedOrder->push_back(item); };
        // The bar's figures as the workers and the runner see them, each read under the lock that
        // keeps them in the order they were read.
        const BatchRun* running = nullptr;
        std::mutex samplesLock;
        QList<std::pair<qint64, qint64>> samples;
        const auto sample = [&] {
            const std::lock_guard<std::mutex> lock(samplesLock);
            if (const auto bytes = running->bytes())
                samples.push_back(*bytes);
        };
        BatchOptions options = withWorkers(workers);
        options.measure = true;
        options.onPiece = [&](const QString&, qint64) { sample(); };
        callbacks.starting = [&](int, int, int) { sample(); };
        BatchRun batch(plan, move, options);
        running = &batch;
        const BatchOutcome outcome = batch.run(callbacks);
        sample();
        qint64 lastDone = -1;
        QSet<qint64> totals;
        for (const auto& [done, total] : std::as_const(samples)) {
            if (done < lastDone || done > total)
                barFault = QStringLiteral("%1 of %2 after %3").arg(done).arg(total).arg(lastDone);
            lastDone = done;
            totals.insert(total);
        }

        // The trash path differs between runs; whether there is one does not.
        QStringList states;
        for (const ItemOutcome& item : outcome.items)
            states
                << QStringLiteral("%1%2").arg(int(item.state)).arg(item.trashed.isEmpty() ? "" : " trashed");
        QString report = Texts::batchReport(plan, outcome);
        report.replace(dst, QStringLiteral("<dst>"));
        QList<qint64> bar = totals.values();
        bar.push_back(lastDone);
        return std::make_tuple(states, outcome.processed, report, contents({dst}).values(), bar);
    };
    QList<int> alone;
    QList<int> sideBySide;
    const auto one = run(1, &alone);
    const auto four = run(4, &sideBySide);

    QVERIFY2(barFault.isEmpty(), qPrintable(barFault));
    QCOMPARE(alone, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    QVERIFY2(sideBySide.indexOf(0) > 0, "the large file did not finish after a small one");
    QCOMPARE(std::get<0>(four), std::get<0>(one));
    QCOMPARE(std::get<1>(four), 7);
    QCOMPARE(std::get<1>(four), std::get<1>(one));
    QCOMPARE(std::get<2>(four), std::get<2>(one));
    QVERIFY2(std::get<2>(one).contains(QStringLiteral("<dst>/p0003.bin")), qPrintable(std::get<2>(one)));
    QVERIFY2(std::get<2>(one).contains(QStringLiteral("s3.bin: ")), qPrintable(std::get<2>(one)));
    QCOMPARE(std::get<3>(four), std::get<3>(one));
    // The one total, then where the bar ended.
    QCOMPARE(std::get<4>(one), (QList<qint64>{expectedTotal * counted, expectedTotal * counted}));
    QCOMPARE(std::get<4>(four), (QList<qint64>{expectedTotal * counted, expectedTotal * counted}));
}

void TestBatchCopy::cancelMidFile()
{
    // The stop comes while the first file is under way: that file is abandoned (no target, no
    // temporary, the source untouched), it is not counted, and nothing after it starts.
    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    // A move within one file system is one rename, over before any stop could reach it.
    QTemporaryDir shm(QStringLiteral("/dev/shm/mavelor-test-XXXXXX"));
    if (!shm.isValid() || deviceOf(shm.path()) == deviceOf(src))
        QSKIP("/dev/shm is missing or on the same file system as the temporary folder");
    const QString dst = shm.path();
    dir.createFile(QStringLiteral("src/a.bin"), randomBytes(64 * 1024 * 1024));
    dir.createFile(QStringLiteral("src/b.bin"), "small");
    dir.createFile(QStringLiteral("src/c.bin"), "small");
    const QMap<QString, QByteArray> before = dir.checksums(QStringLiteral("src"));
    const BatchPlan plan = SlotClick{src, QStringList{"a.bin", "b.bin", "c.bin"}, dst + QLatin1Char('/'),
                                     QStringLiteral("p"), QStringLiteral("1")}
                               .plan();

    for (const bool move : {false, true}) {
        const auto stop = std::make_shared<std::atomic<bool>>(false);
        QList<int> started;
        QList<std::pair<int, ItemState>> finished;
        BatchCallbacks callbacks;
        callbacks.starting = [&](int item, int, int) {
            started << item;
            *stop = true;
        };
        callbacks.finished = [&](int item, const ItemOutcome& outcome) {
            finished.push_back({item, outcome.state});
        };
        BatchOptions options = withWorkers();
        options.stop = stop;
        options.measure = true;
        BatchRun batch(plan, move, options);
        const BatchOutcome outcome = batch.run(callbacks);
        const auto bytes = batch.bytes();

        QVERIFY(outcome.cancelled);
        QCOMPARE(started, QList<int>{0});
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).first, 0);
        QCOMPARE(finished.at(0).second, ItemState::NotRun);
        QCOMPARE(outcomeText(outcome), QStringLiteral("NNN"));
        QCOMPARE(outcome.processed, 0);
        QVERIFY(bytes);
        // A move to another file system reads its copies back: twice the bytes.
        QCOMPARE(bytes->second, (64 * 1024 * 1024 + 10) * (move ? 2 : 1));
        QVERIFY(bytes->first <= bytes->second);
        QCOMPARE(describeFolder(dst), QStringList{});
        QCOMPARE(dir.checksums(QStringLiteral("src")), before);
    }
}

void TestBatchCopy::linkBytes_data()
{
    copyAndMoveRows();
}

// A selected link is copied as the file it leads to: the bar counts that file's bytes, not the link's.
void TestBatchCopy::linkBytes()
{
    QFETCH(bool, move);
    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    dir.createFile(QStringLiteral("file.bin"), QByteArray(100000, 'f'));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("file.bin")), src + QStringLiteral("/a.bin")));
    const BatchPlan plan =
        SlotClick{src, {"a.bin"}, dst + QLatin1Char('/'), QStringLiteral("p"), QStringLiteral("1")}.plan();
    BatchOptions options = withWorkers();
    options.measure = true;
    BatchRun batch(plan, move, options);
    QCOMPARE(outcomeText(batch.run()), QStringLiteral("D"));
    const auto bytes = batch.bytes();
    QVERIFY(bytes);
    QCOMPARE(bytes->second, qint64(100000));
    QCOMPARE(bytes->first, qint64(100000));
}

void TestBatchCopy::stopWhileWorkersAreHeld_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move to another file system") << true;
}

void TestBatchCopy::stopWhileWorkersAreHeld()
{
    // Both workers held in the middle of a file, as by a share that stopped answering: a stop ends the
    // run all the same. The held items are unknown, those queued behind them not run. Let go later,
    // each worker abandons its file; a batch meanwhile still gets its workers side by side.
    QFETCH(bool, move);
    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    // A move within one file system is one rename, with no piece to hold it in.
    QTemporaryDir shm(QStringLiteral("/dev/shm/mavelor-test-XXXXXX"));
    if (move && (!shm.isValid() || deviceOf(shm.path()) == deviceOf(src)))
        QSKIP("/dev/shm is missing or on the same file system as the temporary folder");
    const QString dst = move ? shm.path() : dir.mkdir(QStringLiteral("dst"));
    // One worker holds a.bin, the other copies s0 and s1 and holds b.bin; s2 and s3 wait in the queue.
    const QStringList names{"a.bin", "s0.bin", "s1.bin", "b.bin", "s2.bin", "s3.bin"};
    for (const QString& name : names)
        dir.createFile(QStringLiteral("src/") + name,
                       name.startsWith(u's') ? name.toUtf8().repeated(100) : randomBytes(8 * 1024 * 1024));
    const QMap<QString, QByteArray> before = dir.checksums(QStringLiteral("src"));
    const BatchPlan plan =
        SlotClick{src, names, dst + QLatin1Char('/'), QStringLiteral("p"), QStringLiteral("1")}.plan();

    // A build that waits for held workers ends, late, when they go on by themselves: it never hangs.
    WorkerGate gate(std::chrono::seconds(10));
    BatchOptions options = withWorkers(2);
    options.onPiece = [&gate](const QString& source, qint64 done) {
        if (!QFileInfo(source).fileName().startsWith(u's') && done > 0)
            gate.hold();
    };
    const auto [outcome, took] = stopOnceHeld(plan, move, options, gate, 2);
    const int sideBySide = itemsSideBySide(dir);
    const int outWhileHeld = batchWorkersOut();
    gate.release();
    const bool back = workersBack(15000);

    QVERIFY2(took >= 0 && took < 5000, qPrintable(QString::number(took)));
    QVERIFY(outcome.cancelled);
    QCOMPARE(outcomeText(outcome), QStringLiteral("UDDUNN"));
    QCOMPARE(outcome.processed, 2);
    QCOMPARE(outWhileHeld, 2);
    QCOMPARE(sideBySide, 2);
    QVERIFY(back);
    // Nothing under a held file's name, no temporary left; every source not copied or moved is whole.
    QCOMPARE(contents({dst}),
             (QMap<QString, QByteArray>{{dst + QStringLiteral("/p0002.bin"), before["s0.bin"]},
                                        {dst + QStringLiteral("/p0003.bin"), before["s1.bin"]}}));
    QMap<QString, QByteArray> kept = before;
    if (move) {
        kept.remove(QStringLiteral("s0.bin"));
        kept.remove(QStringLiteral("s1.bin"));
    }
    QCOMPARE(dir.checksums(QStringLiteral("src")), kept);
}

void TestBatchCopy::exitWithAWorkerHeld()
{
    // A program that ends while a worker of its stopped batch is still held (a share that stopped
    // answering) ends at once: its exit does not wait for the worker. Played in a process of its own,
    // this test run again, whose exit is timed from the end of its tests.
    if (qEnvironmentVariableIsSet("MAVELOR_HELD_AT_EXIT")) {
        TestDir dir;
        dir.createFile(QStringLiteral("src/a.bin"), randomBytes(8 * 1024 * 1024));
        const BatchPlan plan = SlotClick{dir.filePath(QStringLiteral("src")),
                                         {"a.bin"},
                                         dir.mkdir(QStringLiteral("dst")) + QLatin1Char('/'),
                                         QStringLiteral("p"),
                                         QStringLiteral("1")}
                                   .plan();
        // Never let go, and kept for the held worker: only a process that waits for it lets it go, late.
        static WorkerGate* const gate = new WorkerGate(std::chrono::seconds(10));
        const auto stop = std::make_shared<std::atomic<bool>>(false);
        BatchOptions options = withWorkers(1);
        options.stop = stop;
        options.onPiece = [stop](const QString&, qint64 done) {
            if (done > 0)
                gate->hold([&] { *stop = true; });
        };
        QCOMPARE(outcomeText(runBatch(plan, false, options)), QStringLiteral("U"));
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MAVELOR_HELD_AT_EXIT"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("exitWithAWorkerHeld")});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    while (!said.contains("Finished testing") && child.waitForReadyRead(30000))
        said += child.readAllStandardOutput();
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    const bool ended = child.waitForFinished(8000);
    const qint64 took = sinceEnd.elapsed();
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    QVERIFY2(said.contains("PASS   : TestBatchCopy::exitWithAWorkerHeld()"), said.constData());
    QVERIFY2(ended && took < 3000, qPrintable(QString::number(took)));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

void TestBatchCopy::targetInAnotherCase_data()
{
    copyAndMoveRows();
}

void TestBatchCopy::targetInAnotherCase()
{
    // On FAT, photo0001.jpg is the selected Photo0001.jpg: it must go to photo0002.jpg before a.jpg
    // takes its name.
    QFETCH(bool, move);
    TestDir dir;
    const QString fat = dir.mkdir(QStringLiteral("fat"));
    FatMount mount(dir.filePath(QStringLiteral("fat.img")), fat);
    if (!mount.ok())
        QSKIP(qPrintable(QStringLiteral("no FAT file system: ") + mount.error()));
    QVERIFY(makeEntries(fat, {"a.jpg:A", "Photo0001.jpg:B"}));
    const BatchPlan plan = inPlacePlan(fat, {"a.jpg", "Photo0001.jpg"}, QStringLiteral("1"));
    const BatchOutcome result = runBatch(plan, move, withWorkers());

    QCOMPARE(outcomeText(result), QStringLiteral("DD"));
    // A copy leaves Photo0001.jpg for a.jpg's copy to replace; where each spelling has its own inode
    // number it cannot be told from an unselected file and goes to the Trash, its content kept twice.
    if (move)
        QCOMPARE(result.trashedCount(), 0);
    QStringList after = describeFolder(fat);
    for (QString& entry : after)
        entry = entry.toLower(); // FAT may keep or change the case of a name it already had
    const QStringList expected = move ? QStringList{"photo0001.jpg:a", "photo0002.jpg:b"}
                                      : QStringList{"a.jpg:a", "photo0001.jpg:a", "photo0002.jpg:b"};
    QCOMPARE(after, expected);
}

QTEST_GUILESS_MAIN(TestBatchCopy)
#include "tst_batchcopy.moc"
