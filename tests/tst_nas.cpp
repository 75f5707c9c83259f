// A NAS folder as a destination: an sftp share on this machine mounted twice with sshfs, as two
// computers filing into one folder. sshfs numbers every path anew, refuses RENAME_NOREPLACE and keeps
// each mount's own cache of the folder.
#include "BatchChecks.h"
#include "BatchPreview.h"
#include "BatchRun.h"
#include "FileCopy.h"
#include "Form1.h"
#include "NasShare.h"
#include "SlotClick.h"
#include "TestDir.h"
#include "TestMounts.h"
#include "WindowFixture.h"
#include "ui/DriveList.h"

#include <QDir>
#include <QFile>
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

// Runs work while the sshfs process `client` is stopped, as a NAS that no longer answers. Work that
// waits on it is woken after 10 s, so that the test ends; returns whether it had to be.
bool waitsOnStoppedClient(pid_t client, const std::function<void()>& work)
{
    if (::kill(client, SIGSTOP) != 0)
        return true;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool woken = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; })) {
            woken = true;
            ::kill(client, SIGCONT);
        }
    });
    work();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    ::kill(client, SIGCONT);
    return woken;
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
        QStringList names;
        QMap<QString, QByteArray> data;
        for (int i = 0; i < 6; ++i) {
            names << QStringLiteral("IMG_%1.jpg").arg(i);
            data[names.constLast()] = patterned(3 * 1024 * 1024 + i, char('k' + i));
            local.createFile(QStringLiteral("src/") + names.constLast(), data[names.constLast()]);
        }
        const BatchPlan plan =
            SlotClick{local.filePath(QStringLiteral("src")), names, m_share->first() + QLatin1Char('/'),
                      QStringLiteral("photo"), QStringLiteral("1")}
                .plan();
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
        const ReadBackHook hook = [&](const QByteArray& copy) {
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
        const FileResult result = moveFile(source, target, ExistingTarget::ToTrash, {}, {}, hook);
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
    std::unique_ptr<NasShare> m_share;
};

QTEST_MAIN(TestNas)
#include "tst_nas.moc"
