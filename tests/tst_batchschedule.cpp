// The order of a batch's items, read from small folders: which item waits for which, which are
// caught in a loop of names, which targets were already there; and the space a batch takes, as the
// preview and the space question count it and as the run takes it.
#include "BatchPreview.h"
#include "BatchRun.h"
#include "BatchSchedule.h"
#include "SlotClick.h"
#include "TestDir.h"
#include "TestMounts.h"

#include <QFile>
#include <QStorageInfo>
#include <QtTest>

#include <unistd.h>

namespace {
// "a.jpg" a file holding its own name; "p.jpg=a.jpg" a hard link of a.jpg. Relative to the root.
bool makeEntries(TestDir& dir, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0) {
            dir.createFile(entry, entry.toUtf8());
            continue;
        }
        if (::link(QFile::encodeName(dir.filePath(entry.mid(equals + 1))).constData(),
                   QFile::encodeName(dir.filePath(entry.left(equals))).constData()) != 0)
            return false;
    }
    return true;
}

// "i<j": item i waits for item j, in the order the schedule lists them.
QStringList blockersText(const BatchSchedule& schedule)
{
    QStringList text;
    for (qsizetype i = 0; i < schedule.blockers.size(); ++i) {
        for (const int j : schedule.blockers.at(i))
            text << QStringLiteral("%1<%2").arg(i).arg(j);
    }
    return text;
}

QList<int> itemsWhere(qsizetype count, const std::function<bool(int)>& holds)
{
    QList<int> items;
    for (int i = 0; i < count; ++i) {
        if (holds(i))
            items << i;
    }
    return items;
}
} // namespace

class TestBatchSchedule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void schedule_data();
    void schedule();
    void spaceAsTaken_data();
    void spaceAsTaken();
};

void TestBatchSchedule::schedule_data()
{
    QTest::addColumn<QStringList>("entries");  // made before the plan, under src/ and dst/
    QTest::addColumn<QStringList>("selected"); // in src/, in list order
    QTest::addColumn<bool>("inPlace");         // numbered into src/ itself, else into dst/
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QStringList>("blockers");
    QTest::addColumn<QList<int>>("loops");
    QTest::addColumn<QList<int>>("existed");
    QTest::addColumn<QList<int>>("neverCopied");

    const QStringList series{"src/photo0001.jpg", "src/photo0002.jpg", "src/photo0003.jpg"};
    const QStringList seriesNames{"photo0001.jpg", "photo0002.jpg", "photo0003.jpg"};
    QTest::newRow("into an empty folder")
        << QStringList{"src/a.jpg", "src/b.jpg"} << QStringList{"a.jpg", "b.jpg"} << false << "1"
        << QList<int>{0, 1} << QStringList{} << QList<int>{} << QList<int>{} << QList<int>{};
    QTest::newRow("an unselected file at a target")
        << QStringList{"src/a.jpg", "src/b.jpg", "dst/photo0002.jpg"} << QStringList{"a.jpg", "b.jpg"}
        << false << "1" << QList<int>{0, 1} << QStringList{} << QList<int>{} << QList<int>{1} << QList<int>{};
    QTest::newRow("the item's own source at its target")
        << QStringList{"src/a.jpg", "dst/photo0001.jpg=src/a.jpg"} << QStringList{"a.jpg"} << false << "1"
        << QList<int>{0} << QStringList{} << QList<int>{} << QList<int>{0} << QList<int>{};
    // Each file must make way before the one below it takes its name: the last goes first.
    QTest::newRow("a series renumbered up by one in its folder")
        << series << seriesNames << true << "2" << QList<int>{2, 1, 0} << QStringList{"0<1", "1<2"}
        << QList<int>{} << QList<int>{0, 1} << QList<int>{};
    // Each name is free by the time the next file takes it: the list's own order.
    QTest::newRow("a series renumbered down by one in its folder")
        << QStringList{"src/photo0002.jpg", "src/photo0003.jpg", "src/photo0004.jpg"}
        << QStringList{"photo0002.jpg", "photo0003.jpg", "photo0004.jpg"} << true << "1"
        << QList<int>{0, 1, 2} << QStringList{"1<0", "2<1"} << QList<int>{} << QList<int>{1, 2}
        << QList<int>{};
    QTest::newRow("two files at each other's targets")
        << QStringList{"src/a.jpg", "src/b.jpg", "dst/photo0001.jpg=src/b.jpg", "dst/photo0002.jpg=src/a.jpg"}
        << QStringList{"a.jpg", "b.jpg"} << false << "1" << QList<int>{1, 0} << QStringList{"0<1", "1<0"}
        << QList<int>{1} << QList<int>{0, 1} << QList<int>{};
    QTest::newRow("a target beyond the last number")
        << QStringList{"src/a.jpg", "src/photo9999.jpg"} << QStringList{"a.jpg", "photo9999.jpg"} << true
        << "9999" << QList<int>{0} << QStringList{} << QList<int>{} << QList<int>{0} << QList<int>{0};
}

void TestBatchSchedule::schedule()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, selected);
    QFETCH(bool, inPlace);
    QFETCH(QString, start);
    QFETCH(QList<int>, order);
    QFETCH(QStringList, blockers);
    QFETCH(QList<int>, loops);
    QFETCH(QList<int>, existed);
    QFETCH(QList<int>, neverCopied);

    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    QVERIFY(makeEntries(dir, entries));
    const BatchPlan plan =
        SlotClick{src, selected, (inPlace ? src : dst) + QLatin1Char('/'), QStringLiteral("photo"), start}
            .plan();
    const BatchSchedule schedule = scheduleBatch(plan);
    const qsizetype n = plan.items.size();

    QCOMPARE(schedule.order, order);
    QCOMPARE(blockersText(schedule), blockers);
    // In a loop: a blocker starts after the item, which the run refuses it for.
    QCOMPARE(itemsWhere(n,
                        [&](int i) {
                            const QList<int>& its = schedule.blockers.at(i);
                            return std::any_of(its.cbegin(), its.cend(),
                                               [&](int b) { return !schedule.runsBefore(b, i); });
                        }),
             loops);
    QCOMPARE(itemsWhere(n, [&](int i) { return schedule.targetExisted.at(i); }), existed);
    QCOMPARE(itemsWhere(n, [&](int i) { return schedule.overwritesNeverCopied.at(i); }), neverCopied);
    // Every item once, each at its place.
    for (qsizetype p = 0; p < order.size(); ++p)
        QCOMPARE(schedule.place.at(order.at(p)), int(p));
}

void TestBatchSchedule::spaceAsTaken_data()
{
    QTest::addColumn<bool>("fat");             // the medium: a FAT card through FUSE, else a tmpfs
    QTest::addColumn<QStringList>("entries");  // "m/" on the medium, "o/" on another file system
    QTest::addColumn<bool>("fromMedium");      // the selected files lie in m/, else in o/
    QTest::addColumn<QStringList>("selected"); // numbered into m/ as "x"
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("refused"); // items the run refuses

    const QStringList a{"a.jpg"};
    QTest::newRow("a copy onto the medium")
        << false << QStringList{"o/a.jpg"} << false << a << "1" << false << 0;
    QTest::newRow("a move onto the medium reads back")
        << false << QStringList{"o/a.jpg"} << false << a << "1" << true << 0;
    QTest::newRow("a move within the medium is a rename")
        << false << QStringList{"m/a.jpg"} << true << a << "1" << true << 0;
    // A link's move copies what it leads to, though the file lies on the medium.
    QTest::newRow("a move of a link to a file on the medium")
        << false << QStringList{"m/file.dat", "m/a.jpg->file.dat"} << true << a << "1" << true << 0;
    QTest::newRow("a copy whose target is a hard link of its source")
        << false << QStringList{"m/a.jpg", "m/x0001.jpg=m/a.jpg"} << true << a << "1" << false << 0;
    QTest::newRow("a copy onto a selected file beyond the last number")
        << false << QStringList{"m/a.jpg", "m/x9999.jpg"} << true << QStringList{"a.jpg", "x9999.jpg"}
        << "9999" << false << 1;
    QTest::newRow("a copy onto its own name in another letter case on a card")
        << true << QStringList{"m/X0001.JPG"} << true << QStringList{"X0001.JPG"} << "1" << false << 0;
    QTest::newRow("a copy onto a card") << true << QStringList{"o/a.jpg"} << false << a << "1" << false << 0;
}

// The space the preview counts and the space question asks for are what the run takes of the medium.
void TestBatchSchedule::spaceAsTaken()
{
    QFETCH(bool, fat);
    QFETCH(QStringList, entries);
    QFETCH(bool, fromMedium);
    QFETCH(QStringList, selected);
    QFETCH(QString, start);
    QFETCH(bool, move);
    QFETCH(int, refused);

    TestDir dir;
    const Medium onMedium(dir, fat ? QStringLiteral("fat") : QStringLiteral("tmpfs"), QStringLiteral("m"));
    if (!onMedium.why.isEmpty())
        QSKIP(qPrintable(onMedium.why));
    const QString medium = onMedium.folder;
    const QString other = dir.mkdir(QStringLiteral("o"));
    for (const QString& entry : entries) {
        if (const qsizetype arrow = entry.indexOf(QStringLiteral("->")); arrow > 0)
            QVERIFY(QFile::link(entry.mid(arrow + 2), dir.filePath(entry.left(arrow))));
        else if (!entry.contains(QLatin1Char('=')))
            dir.createFile(entry, patterned(5000, 'a'));
    }
    QVERIFY(makeEntries(dir, entries.filter(QStringLiteral("="))));

    const BatchPlan plan = SlotClick{fromMedium ? medium : other, selected, medium + QLatin1Char('/'),
                                     QStringLiteral("x"), start}
                               .plan();
    qint64 previewed = -1;
    PreviewSink sink;
    sink.measured = [&](qint64 needed, qint64) { previewed = needed; };
    const std::atomic<bool> stop{false};
    QVERIFY(examineBatch(plan, move, sink, stop));
    const qint64 asked = spaceNeeded(plan, move);

    QStorageInfo storage(medium);
    const qint64 before = storage.bytesAvailable();
    const BatchOutcome outcome = runBatch(plan, move, BatchOptions{});
    QCOMPARE(outcome.failedCount(), refused);
    storage.refresh();
    const qint64 taken = before - storage.bytesAvailable();
    QCOMPARE(previewed, taken);
    QCOMPARE(asked, taken);
}

QTEST_GUILESS_MAIN(TestBatchSchedule)
#include "tst_batchschedule.moc"
