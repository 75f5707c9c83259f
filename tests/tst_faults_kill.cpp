// The batch killed with SIGKILL at random points. This executable is also the helper that runs the
// batch: `tst_faults_kill --run-batch SRC DST FIXED START copy|move AFTER DELAY WORKERS SPOIL` plans the
// batch the way the window does and, once AFTER files are finished, has a second thread send SIGKILL to
// the process DELAY microseconds later, while the batch goes on. With SPOIL 1 the medium changes a byte
// of every copy read back whose size is a multiple of 3 (see spoiled()). Timing the kill inside the helper
// puts it at a known place in the batch; from outside, a pipe's delay would blur it.
#include "BatchChecks.h"
#include "EngineHooks.h"
#include "FileCopy.h"
#include "SlotClick.h"
#include "TestDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Every file of the folder selected, as a click on the slot's button would plan it.
BatchPlan planFor(const QString& src, const QString& dst, const QString& fixedPart, const QString& start)
{
    return SlotClick{src, listedFiles(src).value_or(QStringList()), dst + QLatin1Char('/'), fixedPart, start}
        .plan();
}

// The files whose copies the medium changes in the spoiled layout.
bool spoiled(qint64 size)
{
    return size % 3 == 0;
}

// A medium that changes a byte of some copies after they were written, before they are read back.
void spoil(const QByteArray& copy)
{
    const int fd = ::open(copy.constData(), O_RDWR | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        std::abort();
    if (spoiled(st.st_size)) {
        char byte = 0;
        if (::pread(fd, &byte, 1, st.st_size / 2) != 1)
            std::abort();
        byte ^= 1;
        // Unseen but for the content: the times stay.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::pwrite(fd, &byte, 1, st.st_size / 2) != 1 || ::futimens(fd, times) != 0 || ::fsync(fd) != 0)
            std::abort();
    }
    ::close(fd);
}

void killSelfAfter(unsigned long delayUs)
{
    std::thread([delayUs] {
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        ::kill(::getpid(), SIGKILL);
    }).detach();
}

int runHelper(char** argv)
{
    const BatchPlan plan = planFor(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]),
                                   QString::fromUtf8(argv[4]), QString::fromUtf8(argv[5]));
    const int after = std::atoi(argv[7]);
    const unsigned long delayUs = std::strtoul(argv[8], nullptr, 10);
    if (after == 0)
        killSelfAfter(delayUs);
    int finished = 0;
    BatchCallbacks callbacks;
    callbacks.finished = [&](int, const ItemOutcome&) {
        if (++finished == after)
            killSelfAfter(delayUs);
    };
    BatchOptions options = withWorkers(std::atoi(argv[9]));
    if (std::strcmp(argv[10], "1") == 0)
        engineHooks().readingBack = spoil;
    const BatchOutcome outcome = runBatch(plan, std::strcmp(argv[6], "move") == 0, options, callbacks);
    engineHooks() = EngineHooks();
    // Only the spoiled copies may fail.
    return outcome.failedCount() == outcome.failedCount(Fault::ReadBackMismatch) ? 0 : 1;
}

QMap<QString, QByteArray> contents(const QString& folder)
{
    QMap<QString, QByteArray> sums;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        sums.insert(name, fileChecksum(dir.filePath(name)));
    return sums;
}
} // namespace

class TestFaultsKill : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void killed_data();
    void killed();

private:
    quint32 m_seed = 0;
};

void TestFaultsKill::initTestCase()
{
    // Kill points are random; the seed is printed so that a failing run can be repeated.
    bool given = false;
    m_seed = qEnvironmentVariableIntValue("MAVELOR_KILL_SEED", &given);
    if (!given)
        m_seed = QRandomGenerator::system()->generate();
    qInfo("kill points from MAVELOR_KILL_SEED=%u", m_seed);
}

void TestFaultsKill::killed_data()
{
    // layout: other: another folder on the same file system; shm: another file system, where a
    // move is a copy, read back, and a delete; spoiled: the same, on a medium that changes some
    // copies; same: renumbering photo0001.. to photo0002.. in their own folder, where every target is
    // a source still to be read.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("afterFiles"); // finished files to wait for before the random delay
    QTest::addColumn<int>("workers");
    for (const int workers : workerCounts) {
        for (const char* layout : {"other", "shm", "spoiled", "same"}) {
            for (const bool move : {false, true}) {
                // Copies are not read back.
                if (!move && std::strcmp(layout, "spoiled") == 0)
                    continue;
                for (const int after : {0, 1, 5, 20, 50, 90, 130}) {
                    QTest::addRow("%s, %s, after %d files, %d workers", layout, move ? "move" : "copy", after,
                                  workers)
                        << QString::fromLatin1(layout) << move << after << workers;
                }
            }
        }
    }
}

void TestFaultsKill::killed()
{
    QFETCH(QString, layout);
    QFETCH(bool, move);
    QFETCH(int, afterFiles);
    QFETCH(int, workers);

    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    QTemporaryDir shm(QStringLiteral("/dev/shm/mavelor-kill-XXXXXX"));
    QString dst = dir.mkdir(QStringLiteral("dst"));
    const bool spoiling = layout == QLatin1String("spoiled");
    if (layout == QLatin1String("shm") || spoiling) {
        struct stat a, b;
        if (!shm.isValid() || ::stat("/dev/shm", &a) != 0 || ::stat(qPrintable(src), &b) != 0 ||
            a.st_dev == b.st_dev)
            QSKIP("/dev/shm is missing or on the same file system as the temporary folder");
        dst = shm.path();
    } else if (layout == QLatin1String("same")) {
        dst = src;
    }

    // A large batch: many small files and a few big ones, so that kills land between files,
    // inside a copy and between a copy and its delete.
    QRandomGenerator random(m_seed ^
                            static_cast<quint32>(qHash(QString::fromLatin1(QTest::currentDataTag()))));
    constexpr int Files = 150;
    QMap<QString, qint64> sizes;
    for (int i = 1; i <= Files; ++i) {
        const qsizetype size = i % 25 == 7 ? 4 * 1024 * 1024 + i : 4 * 1024 + i;
        QByteArray bytes(size, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        const QString name = QStringLiteral("photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        dir.createFile(QStringLiteral("src/") + name, bytes);
        sizes.insert(name, size);
    }
    const BatchPlan plan = planFor(src, dst, QStringLiteral("photo"), QStringLiteral("2"));
    QCOMPARE(plan.items.size(), Files);
    const QMap<QString, QByteArray> before = contents(src);

    // Renames take microseconds, copies of the big files milliseconds.
    const bool renames = move && dst != shm.path();
    const quint32 delayUs = random.bounded(renames ? 60u : 2000u);
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--run-batch"), src, dst, QStringLiteral("photo"), QStringLiteral("2"),
                  move ? QStringLiteral("move") : QStringLiteral("copy"), QString::number(afterFiles),
                  QString::number(delayUs), QString::number(workers),
                  spoiling ? QStringLiteral("1") : QStringLiteral("0")});
    QVERIFY(helper.waitForStarted());
    QVERIFY(helper.waitForFinished(120000));
    const bool killed = helper.exitStatus() == QProcess::CrashExit;
    if (!killed)
        QCOMPARE(helper.exitCode(), 0);
    qInfo("%s %u us after file %d", killed ? "killed" : "ended before the kill", delayUs, afterFiles);

    // Every file's content complete under its old or its new name; nothing cut short anywhere.
    QMap<QString, QByteArray> all = contents(src);
    if (dst != src) {
        const QMap<QString, QByteArray> atDst = contents(dst);
        for (auto it = atDst.cbegin(); it != atDst.cend(); ++it)
            all.insert(QStringLiteral("dst/") + it.key(), it.value());
    }
    const QString dstKey = dst == src ? QString() : QStringLiteral("dst/");
    QSet<QByteArray> known;
    for (const BatchItem& item : plan.items) {
        const QByteArray content = before.value(item.name);
        known.insert(content);
        const QString newKey = dstKey + QFileInfo(item.newName).fileName();
        QVERIFY2(all.value(item.name) == content || all.value(newKey) == content,
                 qPrintable(item.name + QStringLiteral(" lost")));
        // A spoiled copy never gets the name, so its source never goes.
        if (spoiling && spoiled(sizes.value(item.name)))
            QVERIFY2(all.value(item.name) == content && !all.contains(newKey), qPrintable(item.name));
    }
    QStringList leftovers;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString name = QFileInfo(it.key()).fileName();
        if (isTemporaryName(name)) {
            leftovers << it.key();
            continue;
        }
        QVERIFY2(known.contains(it.value()),
                 qPrintable(it.key() + QStringLiteral(" is cut short or foreign")));
    }
    // A kill may leave a hidden temporary behind: nothing removes files by their name.
    if (!leftovers.isEmpty())
        qInfo("left behind: %s", qPrintable(leftovers.join(QLatin1Char(' '))));
}

int main(int argc, char** argv)
{
    if (argc == 11 && std::strcmp(argv[1], "--run-batch") == 0)
        return runHelper(argv);
    QCoreApplication app(argc, argv);
    TestFaultsKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults_kill.moc"
