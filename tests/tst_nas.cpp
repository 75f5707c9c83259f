// A NAS folder as a destination: an sftp share on this machine mounted twice with sshfs, as two
// computers filing into one folder. sshfs numbers every path anew, refuses RENAME_NOREPLACE and keeps
// each mount's own cache of the folder.
#include "BatchChecks.h"
#include "BatchPreview.h"
#include "BatchProgress.h"
#include "BatchRun.h"
#include "EngineHooks.h"
#include "FileCopy.h"
#include "Form1.h"
#include "NasShare.h"
#include "SlotClick.h"
#include "TestDir.h"
#include "TestMounts.h"
#include "WindowFixture.h"
#include "ui/DriveList.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}
} // namespace

// The sshfs process `client` stopped when asked, as a NAS that no longer answers: every call on its
// mount waits for it. It goes on when resumed, when this goes, or at the latest 10 s after it stopped,
// so that work that waits on it ends.
class StoppedClient
{
public:
    explicit StoppedClient(pid_t client) : m_client(client)
    {
        m_watchdog = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopped || m_resumed; });
            if (!m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_resumed; })) {
                m_woken = true;
                ::kill(m_client, SIGCONT);
            }
        });
    }
    ~StoppedClient() { resume(); }
    // From any thread; once only: a worker that comes back must not stop the client again.
    bool stop()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped || m_resumed)
            return m_stopped;
        if (::kill(m_client, SIGSTOP) != 0)
            return false;
        m_stopped = true;
        m_changed.notify_all();
        return true;
    }
    bool waitStopped(std::chrono::milliseconds longest)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, longest, [this] { return m_stopped; });
    }
    // On the thread that made it. Whether the watchdog had to let the client go on.
    bool resume()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_resumed = true;
        }
        m_changed.notify_all();
        if (m_watchdog.joinable())
            m_watchdog.join();
        ::kill(m_client, SIGCONT);
        return m_woken;
    }

private:
    const pid_t m_client;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
    bool m_resumed = false;
    bool m_woken = false;
    std::thread m_watchdog;
};

// Runs work while the sshfs process `client` is stopped; returns whether it had to be woken.
bool waitsOnStoppedClient(pid_t client, const std::function<void()>& work)
{
    StoppedClient stopped(client);
    if (!stopped.stop())
        return true;
    work();
    return stopped.resume();
}

class TestNas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_share = std::make_unique<NasShare>();
        QVERIFY2(m_share->ok(), qPrintable(QStringLiteral("the NAS could not start: ") + m_share->error()));
    }
    void cleanup() { m_share.reset(); }

    // The file arrives and the result says so; a move's source goes.
    void fileArrivesAndSaysSo_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move") << true;
    }
    void fileArrivesAndSaysSo()
    {
        QFETCH(bool, move);
        TestDir local;
        const QString source = local.createFile(QStringLiteral("a.jpg"), QByteArray(100000, 'a'));
        const QString target = m_share->first() + QStringLiteral("/photo0001.jpg");
        const FileResult result = move ? moveFile(source, target, ExistingTarget::ToTrash)
                                       : copyFile(source, target, ExistingTarget::ToTrash);
        QVERIFY2(result.ok(),
                 qPrintable(QStringLiteral("fault %1 errno %2").arg(int(result.fault)).arg(result.error)));
        QCOMPARE(contentOf(m_share->server() + QStringLiteral("/photo0001.jpg")), QByteArray(100000, 'a'));
        QCOMPARE(QFile::exists(source), !move);
        QCOMPARE(QDir(m_share->server()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // Another computer deleted the file this one still lists: nothing stands in the way.
    void nameDeletedThroughTheOtherMount()
    {
        TestDir local;
        const QString source = local.createFile(QStringLiteral("a.jpg"), "new");
        write(m_share->second() + QStringLiteral("/photo0001.jpg"), "old");
        const QString target = m_share->first() + QStringLiteral("/photo0001.jpg");
        QVERIFY(QFile::exists(target)); // now in the first mount's cache
        QVERIFY(QFile::remove(m_share->second() + QStringLiteral("/photo0001.jpg")));
        const FileResult result = copyFile(source, target, ExistingTarget::ToTrash);
        QVERIFY2(result.ok(),
                 qPrintable(QStringLiteral("fault %1 errno %2").arg(int(result.fault)).arg(result.error)));
        QVERIFY(result.trashed.isEmpty());
        QCOMPARE(contentOf(m_share->server() + QStringLiteral("/photo0001.jpg")), QByteArray("new"));
    }

    // A file that makes way on the share goes to the share's own Trash, on the server: the files stay on
    // the NAS, where the user's other computers look for them.
    void replacedFileGoesToTheSharesTrash()
    {
        TestDir local;
        const QString source = local.createFile(QStringLiteral("a.jpg"), "new");
        write(m_share->server() + QStringLiteral("/photo0001.jpg"), "old");
        const FileResult result =
            copyFile(source, m_share->first() + QStringLiteral("/photo0001.jpg"), ExistingTarget::ToTrash);
        QVERIFY2(result.ok(),
                 qPrintable(QStringLiteral("fault %1 errno %2").arg(int(result.fault)).arg(result.error)));
        QVERIFY(!result.trashed.isEmpty());
        QCOMPARE(contentOf(m_share->server() + QStringLiteral("/photo0001.jpg")), QByteArray("new"));
        const QString trash = m_share->server() + QStringLiteral("/.Trash-%1").arg(::getuid());
        QCOMPARE(contentOf(trash + QStringLiteral("/files/photo0001.jpg")), QByteArray("old"));
        // On a medium of its own the entry names the file from the medium's top.
        const QByteArray info = contentOf(trash + QStringLiteral("/info/photo0001.jpg.trashinfo"));
        QVERIFY2(info.contains("\nPath=photo0001.jpg\n"), info.constData());
    }

    // Two computers file into one series at once, round after round, each from the number its slot
    // showed when the round began: every file arrives under exactly one name, none replaces another,
    // nothing goes to a Trash.
    void twoComputersFileOneSeries_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move") << true;
    }
    void twoComputersFileOneSeries()
    {
        QFETCH(bool, move);
        constexpr int Rounds = 6;
        constexpr int Files = 5;
        TestDir local;
        QMap<QByteArray, int> sent; // content → how many times
        int expected = 0;
        for (int round = 0; round < Rounds; ++round) {
            // The number as a slot found it: after the last file now in the folder.
            const QStringList before = listedFiles(m_share->server()).value_or(QStringList());
            const QString number = QString::number(before.size() + 1);
            QList<BatchPlan> plans;
            for (const QString& computer : {m_share->first(), m_share->second()}) {
                const QString folder = local.mkdir(QStringLiteral("r%1-%2").arg(round).arg(plans.size()));
                QStringList names;
                for (int i = 0; i < Files; ++i) {
                    const QByteArray data = patterned(4096 + 977 * i, char('a' + plans.size() * 8 + i)) +
                                            QByteArray::number(round);
                    const QString name = QStringLiteral("IMG_%1.jpg").arg(i);
                    QFile file(folder + QLatin1Char('/') + name);
                    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
                    sent[data] += 1;
                    names << name;
                }
                BatchPlan plan =
                    SlotClick{folder, names, computer + QLatin1Char('/'), QStringLiteral("photo"), number}
                        .plan();
                plan.namesWhenNumbered = QSet<QString>(before.cbegin(), before.cend());
                plans << plan;
                expected += Files;
            }
            QList<BatchOutcome> outcomes(2);
            std::thread other([&] { outcomes[1] = runBatch(plans[1], move, withWorkers(2)); });
            outcomes[0] = runBatch(plans[0], move, withWorkers(2));
            other.join();
            for (const BatchOutcome& outcome : outcomes) {
                QCOMPARE(outcomeText(outcome), QStringLiteral("DDDDD"));
                QCOMPARE(outcome.trashedCount(), 0);
            }
        }
        QMap<QByteArray, int> arrived;
        const QStringList names = listedFiles(m_share->server()).value_or(QStringList());
        for (const QString& name : names)
            arrived[contentOf(m_share->server() + QLatin1Char('/') + name)] += 1;
        QCOMPARE(names.size(), expected);
        QVERIFY(arrived == sent);
        QVERIFY(!QFileInfo::exists(m_share->server() + QStringLiteral("/.Trash-%1/files").arg(::getuid())) ||
                QDir(m_share->server() + QStringLiteral("/.Trash-%1/files").arg(::getuid()))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
    }

    // The connection drops in the middle of a batch: every item either arrived whole under its new name
    // with its source gone (a move) or is reported with its source in place, and nothing partial
    // stands under a new name.
    void connectionDropsMidBatch()
    {
        TestDir local;
        QMap<QString, QByteArray> data;
        const BatchPlan plan = sixFilesOntoTheShare(local, data);
        BatchOptions options = withWorkers(2);
        std::once_flag dropped;
        options.onPiece = [&](const QString&, qint64 done) {
            if (done > 0)
                std::call_once(dropped, [&] { m_share->dropConnections(); });
        };
        const BatchOutcome outcome = runBatch(plan, true, options);
        for (qsizetype i = 0; i < plan.items.size(); ++i) {
            const BatchItem& item = plan.items.at(i);
            const QString onServer =
                m_share->server() + QLatin1Char('/') + QFileInfo(item.newName).fileName();
            const bool there = QFileInfo::exists(onServer);
            const bool sourceThere = QFileInfo::exists(item.oldName);
            if (outcome.items.at(i).state == ItemState::Done) {
                QVERIFY2(there && !sourceThere, qPrintable(item.name));
                QVERIFY(contentOf(onServer) == data[item.name]);
            } else {
                QVERIFY2(sourceThere, qPrintable(item.name));
                QVERIFY(local.read(QStringLiteral("src/") + item.name) == data[item.name]);
                // Nothing partial under the new name: whatever is there is whole.
                QVERIFY2(!there || contentOf(onServer) == data[item.name], qPrintable(item.name));
            }
        }
        QVERIFY2(outcome.failedCount() > 0, "the drop was felt by the batch");
    }

    // The server stops answering in the middle of a move and the user cancels: the batch ends within
    // moments all the same. No item is done that is not whole on the server, and every source not moved
    // is in place and whole, then as once the server answers again and the held workers come back.
    void cancelWhileTheShareStopsAnswering()
    {
        const pid_t client = m_share->clientOf(m_share->first());
        QVERIFY(client > 0);
        TestDir local;
        QMap<QString, QByteArray> data;
        const BatchPlan plan = sixFilesOntoTheShare(local, data);
        StoppedClient stopped(client);
        const auto stop = std::make_shared<std::atomic<bool>>(false);
        BatchOptions options = withWorkers(2);
        options.stop = stop;
        options.onPiece = [&](const QString&, qint64 done) {
            if (done > 0)
                stopped.stop();
        };
        BatchOutcome outcome;
        std::thread runner([&] { outcome = runBatch(plan, true, options); });
        const bool held = stopped.waitStopped(std::chrono::seconds(30));
        // The workers' next calls wait on the client; then the user cancels.
        QThread::msleep(300);
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        *stop = true;
        runner.join();
        const qint64 took = sinceCancel.elapsed();
        const QString whileHeld = movedOrKept(plan, outcome, data, local);
        const bool woken = stopped.resume();
        const bool back = workersBack(30000);

        QVERIFY(held);
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
        QVERIFY(outcome.cancelled);
        QVERIFY2(outcome.unknownCount() > 0, qPrintable(outcomeText(outcome)));
        QVERIFY2(whileHeld.isEmpty(), qPrintable(whileHeld));
        QVERIFY2(!woken, "the batch waited on the share");
        QVERIFY(back);
        const QString afterwards = movedOrKept(plan, outcome, data, local);
        QVERIFY2(afterwards.isEmpty(), qPrintable(afterwards));
        // The held files were abandoned: only what was moved stands on the server, no temporary.
        QStringList moved;
        for (qsizetype i = 0; i < plan.items.size(); ++i) {
            if (outcome.items.at(i).state == ItemState::Done)
                moved << QFileInfo(plan.items.at(i).newName).fileName();
        }
        QCOMPARE(QDir(m_share->server()).entryList(QDir::Files | QDir::Hidden, QDir::Name), moved);
    }

    // The same through the window, with its progress window's Cancel: the window is back within
    // moments, nothing after the batch waits on the share, and the report names the files whose result
    // could not be known.
    void windowCancelsWhileTheShareStopsAnswering()
    {
        constexpr int Slot = 3;
        const pid_t client = m_share->clientOf(m_share->first());
        QVERIFY(client > 0);
        WindowFixture window;
        window.begin();
        Form1& form = window.make(window.dir().mkdir(QStringLiteral("program")));
        QVERIFY(prepareMove(form, window.dir(), Slot));
        form.batchOptions.workers = 2;
        StoppedClient stopped(client);
        form.batchOptions.onPiece = [&](const QString&, qint64 done) {
            if (done > 0)
                stopped.stop();
        };
        // Once the share stopped answering and the workers wait on it, a click on キャンセル.
        QElapsedTimer sinceCancel;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, &form, [&] {
            BatchProgress* progress = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                progress = progress ? progress : qobject_cast<BatchProgress*>(w);
            if (!progress || !progress->isVisible() || !stopped.waitStopped(std::chrono::milliseconds(0)))
                return;
            poll.stop();
            QTimer::singleShot(300, progress, [&, progress] {
                sinceCancel.start();
                QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
            });
        });
        poll.start();
        window.host().queueAnswers({MsgBox::Ok}); // the report
        QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
        const bool ended = commandEnded(form);
        const qint64 took = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        const bool woken = stopped.resume();
        const bool back = workersBack(30000);
        const QList<ScriptedHost::Shown> shown = window.host().shown();
        window.end();

        QVERIFY(ended);
        QVERIFY2(took >= 0 && took < 5000, qPrintable(QString::number(took)));
        QVERIFY2(!woken, "the window waited on the share");
        QVERIFY(back);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().text.contains(QStringLiteral("移動できたかどうかを確かめられませんでした")),
                 qPrintable(shown.first().text));
    }

    // A move onto the share reads its copy back from the server, not from this computer's cache, and
    // keeps its source when the server gives back other bytes than were sent.
    void moveReadsBackFromTheServer_data()
    {
        QTest::addColumn<bool>("spoiled");
        QTest::newRow("the same bytes") << false;
        QTest::newRow("a byte changed on the server") << true;
    }
    void moveReadsBackFromTheServer()
    {
        QFETCH(bool, spoiled);
        TestDir local;
        const QByteArray data = patterned(3 * 1024 * 1024 + 17, 'n');
        const QString source = local.createFile(QStringLiteral("IMG_0001.JPG"), data);
        const QString target = m_share->first() + QStringLiteral("/photo0001.jpg");
        qint64 readBefore = -1;
        const auto clear = qScopeGuard([] { engineHooks() = EngineHooks(); });
        engineHooks().readingBack = [&](const QByteArray& copy) {
            readBefore = m_share->serverBytesRead();
            if (!spoiled)
                return;
            // Through the server's own folder: the client's cache knows nothing of it.
            QFile file(m_share->server() + QLatin1Char('/') + QFileInfo(QFile::decodeName(copy)).fileName());
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(data.size() / 2);
            char byte = 0;
            file.getChar(&byte);
            file.seek(data.size() / 2);
            file.putChar(char(byte ^ 0x20));
        };
        const FileResult result = moveFile(source, target, ExistingTarget::ToTrash);
        QVERIFY(readBefore >= 0);
        QVERIFY(result.readBack);
        QVERIFY2(m_share->serverBytesRead() - readBefore >= data.size(),
                 "the copy was read again from the server");
        if (spoiled) {
            QVERIFY((result.fault == Fault::ReadBackMismatch));
            QCOMPARE(local.read(QStringLiteral("IMG_0001.JPG")), data);
            QCOMPARE(QDir(m_share->server()).entryList(QDir::Files | QDir::Hidden), QStringList());
        } else {
            QVERIFY(result.ok());
            QVERIFY(!QFile::exists(source));
            QCOMPARE(contentOf(m_share->server() + QStringLiteral("/photo0001.jpg")), data);
        }
    }

    // The copy keeps its source's mode and time on the share, and the server is asked to set only what
    // the creation did not give already: each setting is a round trip. Its umask is 022 (see NasShare).
    // A move keeps the owner too, syncs its copy before the copy takes its name, and asks for no owner
    // the file has already.
    void keepsModeAndTimeAskingOnlyWhatDiffers_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("modeAsked");
        QTest::newRow("copy 0644: as created") << false << 0644u << false;
        QTest::newRow("copy 0600: as created") << false << 0600u << false;
        QTest::newRow("copy 0666: the server's umask took bits") << false << 0666u << true;
        QTest::newRow("copy 0444: created writable for the copy") << false << 0444u << true;
        QTest::newRow("copy 04755: set-user-id is set afterwards") << false << 04755u << true;
        QTest::newRow("move 0644: as created") << true << 0644u << false;
        QTest::newRow("move 0660: the server's umask took bits") << true << 0660u << true;
    }
    void keepsModeAndTimeAskingOnlyWhatDiffers()
    {
        QFETCH(bool, move);
        QFETCH(uint, mode);
        QFETCH(bool, modeAsked);
        TestDir local;
        const QDateTime modified = QDateTime::fromSecsSinceEpoch(1600000000);
        const QString source =
            local.createFile(QStringLiteral("IMG_0001.JPG"), patterned(70000, 'p'), modified);
        QVERIFY(::chmod(QFile::encodeName(source).constData(), mode) == 0);
        const QString target = m_share->first() + QStringLiteral("/photo0001.jpg");
        const FileResult result = move ? moveFile(source, target, ExistingTarget::Refuse)
                                       : copyFile(source, target, ExistingTarget::Refuse);
        QVERIFY2(result.ok(),
                 qPrintable(QStringLiteral("fault %1 errno %2").arg(int(result.fault)).arg(result.error)));
        struct stat st;
        const QByteArray onServer = QFile::encodeName(m_share->server() + QStringLiteral("/photo0001.jpg"));
        QVERIFY(::stat(onServer.constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(mode));
        QCOMPARE(qint64(st.st_mtim.tv_sec), modified.toSecsSinceEpoch());
        QCOMPARE(st.st_uid, ::getuid());

        // sftp's log: set "<name>" mode 100644, set "<name>" owner 0 group 0, fsync "<name>", hardlink
        // old "<name>" new "<name>".
        const QString log = m_share->serverLog();
        QCOMPARE(log.contains(QRegularExpression(QStringLiteral("set \".*\" mode "))), modeAsked);
        QVERIFY2(log.contains(QRegularExpression(QStringLiteral("set \".*\" modtime "))), qPrintable(log));
        QVERIFY2(!log.contains(QRegularExpression(QStringLiteral("set \".*\" owner "))), qPrintable(log));
        const qsizetype synced = log.indexOf(QRegularExpression(QStringLiteral("fsync \".*mavelor-")));
        const qsizetype claimed = log.indexOf(QStringLiteral("hardlink old"));
        QVERIFY(claimed >= 0);
        if (move)
            QVERIFY2(synced >= 0 && synced < claimed, "the copy was synced on the server before its claim");
    }

    // A claim never replaces the file at the name, also once the medium is known to refuse a rename
    // that does not replace and its claims go another way without asking again (the share: a hard
    // link; FAT: a look under the folder's lock). Two rounds: the second goes the remembered way.
    void claimsNeverReplace_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<bool>("move");
        for (const char* medium : {"share", "local folder", "tmpfs", "FAT"}) {
            QTest::addRow("copy onto %s", medium) << QString::fromLatin1(medium) << false;
            QTest::addRow("move within %s", medium) << QString::fromLatin1(medium) << true;
        }
    }
    void claimsNeverReplace()
    {
        QFETCH(QString, medium);
        QFETCH(bool, move);
        TestDir local;
        std::unique_ptr<Tmpfs> tmpfs;
        std::unique_ptr<FatMount> fat;
        QString folder = local.mkdir(QStringLiteral("dst"));
        if (medium == QLatin1String("share")) {
            folder = m_share->first();
        } else if (medium == QLatin1String("tmpfs")) {
            tmpfs = std::make_unique<Tmpfs>(folder, 4096);
            QVERIFY2(tmpfs->ok(), qPrintable(tmpfs->error()));
        } else if (medium == QLatin1String("FAT")) {
            fat = std::make_unique<FatMount>(local.filePath(QStringLiteral("fat.img")), folder);
            QVERIFY2(fat->ok(), qPrintable(fat->error()));
        }
        // A claim of a free name first: there the medium tells whether it refuses the rename that does
        // not replace (a taken name is refused before the medium is asked).
        for (int round = 0; round < 2; ++round) {
            for (const bool taken : {false, true}) {
                const QString target = folder + QStringLiteral("/photo%1%2.jpg").arg(round).arg(int(taken));
                if (taken)
                    write(target, "there before");
                // A move within the medium is a rename; a copy claims its new file's name.
                const QString name = QStringLiteral("IMG_%1%2.JPG").arg(round).arg(int(taken));
                const QString source = move ? folder + QLatin1Char('/') + name : local.filePath(name);
                const QByteArray data = patterned(20000 + round, 'c');
                write(source, data);
                const FileResult result = move ? moveFile(source, target, ExistingTarget::Refuse)
                                               : copyFile(source, target, ExistingTarget::Refuse);
                QVERIFY2(
                    result.fault == (taken ? Fault::NameTaken : Fault::None),
                    qPrintable(QStringLiteral("fault %1 errno %2").arg(int(result.fault)).arg(result.error)));
                QCOMPARE(contentOf(target), taken ? QByteArray("there before") : data);
                QCOMPARE(QFile::exists(source), taken || !move);
            }
        }
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left)
            QVERIFY2(!isTemporaryName(name), qPrintable(name));
    }

    // A share waits on round trips, not on this computer: more items are under way at once than on a
    // disk, where the cores are the limit.
    void moreItemsUnderWayOnAShare_data()
    {
        QTest::addColumn<bool>("share");
        QTest::newRow("onto the share") << true;
        QTest::newRow("onto a local folder") << false;
    }
    void moreItemsUnderWayOnAShare()
    {
        QFETCH(bool, share);
        TestDir local;
        QStringList names;
        for (int i = 0; i < 16; ++i) {
            names << QStringLiteral("IMG_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            local.createFile(QStringLiteral("src/") + names.constLast(), patterned(5000 + i, char('a' + i)));
        }
        const QString destination = share ? m_share->first() : local.mkdir(QStringLiteral("dst"));
        const BatchPlan plan =
            SlotClick{local.filePath(QStringLiteral("src")), names, destination + QLatin1Char('/'),
                      QStringLiteral("photo"), QStringLiteral("1")}
                .plan();
        // Each item holds its first piece until no other item has come for half a second; from then
        // on none waits. The most items held at once is how many run side by side.
        std::mutex mutex;
        std::condition_variable changed;
        int inside = 0;
        int most = 0;
        bool released = false;
        BatchOptions options; // as the program runs it
        options.onPiece = [&](const QString&, qint64) {
            std::unique_lock<std::mutex> lock(mutex);
            most = std::max(most, ++inside);
            changed.notify_all();
            while (!released) {
                const int seen = inside;
                if (!changed.wait_for(lock, std::chrono::milliseconds(500),
                                      [&] { return released || inside != seen; })) {
                    released = true;
                    changed.notify_all();
                }
            }
            --inside;
        };
        const BatchOutcome outcome = runBatch(plan, false, options);
        QCOMPARE(outcome.failedCount(), 0);
        QCOMPARE(outcome.processed, int(names.size()));
        const int onDisk = defaultBatchWorkers(MediumKind::Local);
        if (share)
            QVERIFY2(most > onDisk, qPrintable(QStringLiteral("%1 at once").arg(most)));
        else
            QVERIFY2(most <= onDisk, qPrintable(QStringLiteral("%1 at once").arg(most)));
    }

    // A share whose server stopped answering holds every call on it. The window starts and lists its
    // drives without waiting on it: the user has not picked it.
    void startsBesideAShareThatStopsAnswering()
    {
        const pid_t client = m_share->clientOf(m_share->first());
        QVERIFY(client > 0);
        bool shown = false;
        bool listed = false;
        const bool waited = waitsOnStoppedClient(client, [&] {
            WindowFixture window;
            window.begin();
            Form1& form = window.make(window.dir().filePath(QStringLiteral("prog")));
            shown = window.show();
            auto* drives = form.findChild<DriveList*>();
            listed = drives && drives->findText(m_share->first()) >= 0;
            if (drives)
                drives->reloadDrives();
            window.end();
        });
        QVERIFY(shown);
        QVERIFY2(listed, "the share is one of the drives");
        QVERIFY2(!waited, "the window waited on a share the user had not picked");
    }

    // A slot's folder on the share: read at the start like any other, or, when the share stopped
    // answering, given up after the limit, its slot disabled and named in a message; the window opens
    // and the other slots load all the same.
    void startsWithASlotOnTheShare_data()
    {
        QTest::addColumn<bool>("answering");
        QTest::newRow("the share answers") << true;
        QTest::newRow("the share stopped answering") << false;
    }
    void startsWithASlotOnTheShare()
    {
        QFETCH(bool, answering);
        const pid_t client = m_share->clientOf(m_share->first());
        QVERIFY(client > 0);
        TestDir local;
        local.createFile(QStringLiteral("here/photo0003.jpg"), "x");
        const QString here = local.filePath(QStringLiteral("here")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(m_share->server() + QStringLiteral("/photos")));
        write(m_share->server() + QStringLiteral("/photos/scan0007.png"), "y");
        const QString there = m_share->first() + QStringLiteral("/photos/");

        bool shown = false;
        QStringList boxes;
        QStringList numbers;
        QList<bool> usable;
        const auto start = [&] {
            WindowFixture window;
            window.begin();
            const QString prog = window.dir().mkdir(QStringLiteral("prog"));
            write(prog + QStringLiteral("/mavelor.ini"),
                  QFile::encodeName(here + QStringLiteral("\r\n") + there));
            Form1& form = window.make(prog);
            form.folderLimitMs = 1000;
            if (!answering)
                window.host().queueAnswers({MsgBox::Ok});
            shown = window.show();
            for (int i = 0; i < 2; ++i) {
                numbers << form.File_Name[i]->text() + form.File_No[i]->text();
                usable << form.StartRen[i]->isEnabled();
            }
            for (const ScriptedHost::Shown& box : window.host().shown())
                boxes << box.text;
            window.end();
        };
        if (answering)
            start();
        else
            QVERIFY2(!waitsOnStoppedClient(client, start), "the start waited on the share");
        QVERIFY(shown);
        QCOMPARE(numbers.value(0), QStringLiteral("photo4"));
        QCOMPARE(usable.value(0), true);
        QCOMPARE(usable.value(1), answering);
        QCOMPARE(numbers.value(1), answering ? QStringLiteral("scan8") : QStringLiteral("1"));
        QCOMPARE(boxes.size(), answering ? 0 : 1);
        if (!answering)
            QVERIFY2(boxes.at(0).contains(there), qPrintable(boxes.at(0)));
    }

    // A click on a slot whose share stopped answering: the window asks the share off its thread, tells
    // the user after the limit, and does nothing.
    void clickOnASlotWhoseShareStopsAnswering()
    {
        const pid_t client = m_share->clientOf(m_share->first());
        QVERIFY(client > 0);
        QVERIFY(QDir().mkpath(m_share->server() + QStringLiteral("/photos")));
        const QString there = m_share->first() + QStringLiteral("/photos/");
        QStringList boxes;
        bool sourceKept = false;
        bool answers = false;
        const bool waited = waitsOnStoppedClient(client, [&] {
            WindowFixture window;
            window.begin();
            window.dir().createFile(QStringLiteral("src/a.jpg"), "a");
            Form1& form = window.make(window.dir().mkdir(QStringLiteral("prog")));
            form.destinationLimitMs = 1000;
            if (!window.show() || !form.setDirPath(window.dir().filePath(QStringLiteral("src"))))
                return;
            selectNames(form, {QStringLiteral("a.jpg")});
            form.CopyPath[0]->setText(there);
            form.File_Name[0]->setText(QStringLiteral("photo"));
            form.File_No[0]->setText(QStringLiteral("1"));
            form.StartRen[0]->setEnabled(true);
            window.host().queueAnswers({MsgBox::Ok});
            QTest::mouseClick(form.StartRen[0], Qt::LeftButton);
            const bool ended = commandEnded(form);
            for (const ScriptedHost::Shown& box : window.host().shown())
                boxes << box.text;
            sourceKept = QFileInfo::exists(window.dir().filePath(QStringLiteral("src/a.jpg")));
            answers = ended && form.isEnabled() && !form.batchRunning();
            window.end();
        });
        QVERIFY2(!waited, "the click waited on the share");
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.at(0).contains(QStringLiteral("応答がない")) && boxes.at(0).contains(there),
                 qPrintable(boxes.at(0)));
        QVERIFY(sourceKept);
        QVERIFY(answers);
        QVERIFY(QDir(m_share->server() + QStringLiteral("/photos")).isEmpty());
    }

    // The space left on a share whose server stopped answering is not known, and asking takes no longer
    // than a moment: the window asks it before a batch.
    void spaceOfAShareThatStopsAnswering()
    {
        const pid_t client = m_share->clientOf(m_share->first());
        QVERIFY(client > 0);
        std::optional<qint64> free = 0;
        const bool waited = waitsOnStoppedClient(client, [&] { free = freeSpace(m_share->first()); });
        QVERIFY2(!waited, "the question waited on the share");
        QVERIFY(!free);
    }

private:
    // Six files of 3 MB in local's src, planned onto the share as photo0001 on; data: each one's bytes.
    BatchPlan sixFilesOntoTheShare(TestDir& local, QMap<QString, QByteArray>& data) const
    {
        QStringList names;
        for (int i = 0; i < 6; ++i) {
            names << QStringLiteral("IMG_%1.jpg").arg(i);
            data[names.constLast()] = patterned(3 * 1024 * 1024 + i, char('k' + i));
            local.createFile(QStringLiteral("src/") + names.constLast(), data[names.constLast()]);
        }
        return SlotClick{local.filePath(QStringLiteral("src")), names, m_share->first() + QLatin1Char('/'),
                         QStringLiteral("photo"), QStringLiteral("1")}
            .plan();
    }

    // Two files of 3 MB selected in a new folder, the slot aimed at the share, moving, with the progress
    // window at once.
    bool prepareMove(Form1& form, TestDir& dir, int slot)
    {
        const QString src = dir.mkdir(QStringLiteral("src"));
        const QStringList names{"IMG_0.jpg", "IMG_1.jpg"};
        for (int i = 0; i < names.size(); ++i)
            dir.createFile(QStringLiteral("src/") + names.at(i),
                           patterned(3 * 1024 * 1024 + i, char('k' + i)));
        form.start();
        if (!form.setDirPath(src))
            return false;
        selectNames(form, names);
        form.CopyPath[slot]->setText(m_share->first() + QLatin1Char('/'));
        form.File_Name[slot]->setText(QStringLiteral("photo"));
        form.File_No[slot]->setText(QStringLiteral("1"));
        form.DelCheck->setChecked(true);
        form.StartRen[slot]->setEnabled(true);
        form.batchProgressDelayMs = 0;
        return true;
    }

    // Each item done is whole on the server with its source gone; every other source is in place, whole.
    // The first item that is not, else empty.
    QString movedOrKept(const BatchPlan& plan, const BatchOutcome& outcome,
                        const QMap<QString, QByteArray>& data, const TestDir& local) const
    {
        for (qsizetype i = 0; i < plan.items.size(); ++i) {
            const BatchItem& item = plan.items.at(i);
            const bool whole = outcome.items.at(i).state == ItemState::Done
                                   ? !QFileInfo::exists(item.oldName) &&
                                         contentOf(m_share->server() + QLatin1Char('/') +
                                                   QFileInfo(item.newName).fileName()) == data[item.name]
                                   : local.read(QStringLiteral("src/") + item.name) == data[item.name];
            if (!whole)
                return item.name;
        }
        return {};
    }

    std::unique_ptr<NasShare> m_share;
};

QTEST_MAIN(TestNas)
#include "tst_nas.moc"
