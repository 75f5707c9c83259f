// The order of a batch's items, read from small folders: which item waits for which, which are
// caught in a loop of names, which targets were already there.
#include "BatchSchedule.h"
#include "SlotClick.h"
#include "TestDir.h"

#include <QFile>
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
    QCOMPARE(itemsWhere(n, [&](int i) { return schedule.inLoop(i); }), loops);
    QCOMPARE(itemsWhere(n, [&](int i) { return schedule.targetExisted.at(i); }), existed);
    QCOMPARE(itemsWhere(n, [&](int i) { return schedule.overwritesNeverCopied.at(i); }), neverCopied);
    // Every item once, each at its place.
    for (qsizetype p = 0; p < order.size(); ++p)
        QCOMPARE(schedule.place.at(order.at(p)), int(p));
}

QTEST_GUILESS_MAIN(TestBatchSchedule)
#include "tst_batchschedule.moc"
