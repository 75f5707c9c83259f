// The batch's own unit without a window: the request and preview from the slot and the browser,
// the record undo needs, and putting a trashed file back.
#include "BatchChecks.h"
#include "FakeBrowser.h"
#include "FakeSlots.h"
#include "SlotBatch.h"
#include "TestDir.h"
#include "Texts.h"
#include "Trash.h"
#include "TrashRestore.h"

#include <QFile>
#include <QtTest>

#include <cerrno>
#include <memory>

class TestSlotBatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void preview();
    void runKeepsTheRecord();
    void restoreFromTrash_data();
    void restoreFromTrash();
    void undoReport();

private:
    std::unique_ptr<QTemporaryDir> m_dataHome;
};

void TestSlotBatch::init()
{
    m_dataHome = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataHome->isValid());
    qputenv("XDG_DATA_HOME", m_dataHome->path().toLocal8Bit());
}

void TestSlotBatch::cleanup()
{
    qunsetenv("XDG_DATA_HOME");
    m_dataHome.reset();
}

void TestSlotBatch::preview()
{
    FakeSlots slots;
    slots.paths[4] = QStringLiteral("/d/");
    slots.names[4] = QStringLiteral("photo");
    slots.numbers[4] = QStringLiteral("13");
    FakeBrowser browser;
    browser.folder = QStringLiteral("/s");
    browser.names = {"a.jpg", "b.JPG", "c.png", "README"};
    browser.selected = {0, 1, 3};

    const BatchPlan plan = SlotBatch::preview(slots, browser, 4);
    QStringList names;
    for (const BatchItem& item : plan.items)
        names << item.oldName + QStringLiteral(" -> ") + item.newName;
    QCOMPARE(names, (QStringList{"/s/a.jpg -> /d/photo0013.jpg", "/s/b.JPG -> /d/photo0014.JPG",
                                 "/s/README -> /d/photo0015"}));
    // A preview changes nothing.
    QCOMPARE(slots.numbers[4], QStringLiteral("13"));
}

void TestSlotBatch::runKeepsTheRecord()
{
    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    dir.createFile(QStringLiteral("src/a.txt"), "a");
    dir.createFile(QStringLiteral("src/b.txt"), "b");
    dir.createFile(QStringLiteral("dst/n0002.txt"), "old");
    FakeSlots slots;
    slots.paths[0] = dst + QLatin1Char('/');
    slots.names[0] = QStringLiteral("n");
    slots.numbers[0] = QStringLiteral("1");
    FakeBrowser browser;
    browser.folder = src;
    browser.names = {"a.txt", "b.txt"};
    browser.selected = {0, 1};

    SlotBatch batch(slots, browser, 0, false, withWorkers());
    const BatchOutcome& outcome = batch.run();
    QCOMPARE(outcome.failedCount(), 0);
    QCOMPARE(slots.numbers[0], QStringLiteral("3"));
    QCOMPARE(dir.read(QStringLiteral("dst/n0002.txt")), QByteArray("b"));

    const BatchRecord& record = batch.record();
    QCOMPARE(record.slot, 0);
    QCOMPARE(record.numberBefore, QStringLiteral("1"));
    QCOMPARE(record.destination, dst + QLatin1Char('/'));
    QVERIFY(!record.move);
    QCOMPARE(record.items.size(), 2);
    for (const BatchRecordItem& item : record.items) {
        QVERIFY(item.wrote);
        QVERIFY(fileStamp(item.target) == item.written);
    }
    // The file that made way for n0002.txt lies in the Trash and the record knows where.
    const BatchRecordItem& second = record.items.at(0).target.endsWith(QLatin1String("n0002.txt"))
                                        ? record.items.at(0)
                                        : record.items.at(1);
    QVERIFY(!second.trashed.isEmpty());
    QFile trashed(second.trashed.path);
    QVERIFY(trashed.open(QIODevice::ReadOnly));
    QCOMPARE(trashed.readAll(), QByteArray("old"));
}

void TestSlotBatch::restoreFromTrash_data()
{
    QTest::addColumn<bool>("nameTaken");
    QTest::newRow("name free") << false;
    QTest::newRow("name taken since") << true;
}

void TestSlotBatch::restoreFromTrash()
{
    QFETCH(bool, nameTaken);
    TestDir dir;
    const QString name = dir.createFile(QStringLiteral("photo0001.jpg"), "first");
    const FileResult trashed = moveToTrash(name);
    QVERIFY(trashed.ok());
    const QString inTrash = trashed.trashed.path;
    QVERIFY(inTrash.startsWith(m_dataHome->path()));
    const QString info = m_dataHome->path() + QStringLiteral("/Trash/info/") + QFileInfo(inTrash).fileName() +
                         QStringLiteral(".trashinfo");
    QVERIFY(QFileInfo::exists(info));
    if (nameTaken)
        dir.createFile(QStringLiteral("photo0001.jpg"), "second");

    const FileResult result = ::restoreFromTrash(trashed.trashed, name);
    QCOMPARE(result.ok(), !nameTaken);
    if (nameTaken) {
        // Nothing moved: both files as they were, the record still in the Trash.
        QCOMPARE(result.error, EEXIST);
        QCOMPARE(dir.read(QStringLiteral("photo0001.jpg")), QByteArray("second"));
        QVERIFY(QFileInfo::exists(inTrash));
        QVERIFY(QFileInfo::exists(info));
    } else {
        QCOMPARE(dir.read(QStringLiteral("photo0001.jpg")), QByteArray("first"));
        QVERIFY(!QFileInfo::exists(inTrash));
        QVERIFY(!QFileInfo::exists(info));
        QVERIFY(fileStamp(name) == result.written);
    }
}

void TestSlotBatch::undoReport()
{
    UndoOutcome outcome;
    QCOMPARE(Texts::undoReport(outcome), QString());
    for (int i = 1; i <= 7; ++i)
        outcome.left.push_back({QStringLiteral("/d/n%1.jpg").arg(i),
                                Result::failure(Fault::System, 0, {}, QStringLiteral("reason %1").arg(i))});
    const QString text = Texts::undoReport(outcome);
    QVERIFY2(text.startsWith(QStringLiteral("7 個")), qPrintable(text));
    // The first five by name with their reasons, the rest counted.
    for (int i = 1; i <= 5; ++i)
        QVERIFY2(text.contains(QStringLiteral("n%1.jpg: reason %1").arg(i)), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("n6.jpg")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("ほか 2 個")), qPrintable(text));
}

QTEST_MAIN(TestSlotBatch)
#include "tst_slotbatch.moc"
