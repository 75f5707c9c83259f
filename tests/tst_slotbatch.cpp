// The batch's own unit without a window: the request and preview from the slot and the browser,
// the record undo needs, and putting a trashed file back.
#include "BatchChecks.h"
#include "FakeBrowser.h"
#include "FakeSlots.h"
#include "SlotBatch.h"
#include "SlotClick.h"
#include "TestDir.h"
#include "TestMounts.h"
#include "Texts.h"
#include "Trash.h"
#include "TrashHome.h"
#include "TrashRestore.h"

#include <QFile>
#include <QtTest>

#include <cerrno>
#include <memory>

// Each test slot gets a fresh temporary data home with the Trash inside it, made in init and
// dropped in cleanup.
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
    void undoOnFat_data();
    void undoOnFat();

private:
    // Temporary folder holding the Trash for one test; the scope below points into it.
    std::unique_ptr<QTemporaryDir> m_dataHome;
    std::unique_ptr<TrashHomeScope> m_trashHome;
};

void TestSlotBatch::init()
{
    m_dataHome = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataHome->isValid());
    // For as long as this scope lives, trashed files land under the temporary folder;
    // restoreFromTrash checks this.
    m_trashHome = std::make_unique<TrashHomeScope>(m_dataHome->path());
}

void TestSlotBatch::cleanup()
{
    // Released in reverse order of making, so the scope ends before the folder it names is
    // deleted.
    m_trashHome.reset();
    m_dataHome.reset();
}

void TestSlotBatch::preview()
{
    FakeSlots slots;
    // Slot index 4 holds destination /d/, fixed part photo and number 13.
    slots.paths[4] = QStringLiteral("/d/");
    slots.names[4] = QStringLiteral("photo");
    slots.numbers[4] = QStringLiteral("13");
    FakeBrowser browser;
    browser.folder = QStringLiteral("/s");
    browser.names = {"a.jpg", "b.JPG", "c.png", "README"};
    // Rows 0, 1 and 3 are selected, so c.png stays out of the plan.
    browser.selected = {0, 1, 3};

    // The request takes the slot's values and the browser's selection, and the plan numbers the
    // items 13, 14 and 15 in selection order. Each item keeps its own extension's case, and README
    // gets none.
    const BatchPlan plan = planBatch(SlotBatch::makeRequest(slots, browser, 4));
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
    // A file already at n0002.txt, the name b.txt will take, so the run must send it to the Trash.
    dir.createFile(QStringLiteral("dst/n0002.txt"), "old");
    const SlotClick click{
        src, {"a.txt", "b.txt"}, dst + QLatin1Char('/'), QStringLiteral("n"), QStringLiteral("1")};
    FakeSlots slots = click.slots();
    FakeBrowser browser = click.browser();

    // Slot 0, false for copy rather than move, and a request and plan built from the same click.
    SlotBatch batch(slots, 0, false, SlotBatch::makeRequest(slots, browser, 0), click.plan(), withWorkers());
    const BatchOutcome& outcome = runToEnd(batch);
    QCOMPARE(outcome.failedCount(), 0);
    // Two files numbered from 1 use 1 and 2, so the slot moves on to 3.
    QCOMPARE(slots.numbers[0], QStringLiteral("3"));
    QCOMPARE(dir.read(QStringLiteral("dst/n0002.txt")), QByteArray("b"));

    const BatchRecord& record = batch.record();
    QCOMPARE(record.slot, 0);
    // The record keeps the slot's number from before the run, 1, not the 3 it shows now.
    QCOMPARE(record.numberBefore, QStringLiteral("1"));
    QCOMPARE(record.destination, dst + QLatin1Char('/'));
    QVERIFY(!record.move);
    QCOMPARE(record.items.size(), 2);
    for (const BatchRecordItem& item : record.items) {
        QVERIFY(item.wrote);
        // Each written file's stamp must equal the recorded one, the check that tells undo a file
        // is unchanged.
        QVERIFY(fileStamp(item.target) == item.written);
    }
    // The file that made way for n0002.txt lies in the Trash and the record knows where.
    const BatchRecordItem& second = record.items.at(0).target.endsWith(QLatin1String("n0002.txt"))
                                        ? record.items.at(0)
                                        : record.items.at(1);
    // The item for n0002.txt is picked by its target, not by its place in the record.
    QVERIFY(!second.trashed.isEmpty());
    QFile trashed(second.trashed.path);
    QVERIFY(trashed.open(QIODevice::ReadOnly));
    QCOMPARE(trashed.readAll(), QByteArray("old"));
}

void TestSlotBatch::restoreFromTrash_data()
{
    // nameTaken: whether a new file takes the original name before the restore.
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
    // A .trashinfo file named after the trashed file sits under Trash/info in the data home and
    // must appear with the trashed file.
    const QString info = m_dataHome->path() + QStringLiteral("/Trash/info/") + QFileInfo(inTrash).fileName() +
                         QStringLiteral(".trashinfo");
    QVERIFY(QFileInfo::exists(info));
    if (nameTaken)
        dir.createFile(QStringLiteral("photo0001.jpg"), "second");

    // Called by its qualified name because this test slot has the same name.
    const FileResult result = ::restoreFromTrash(trashed.trashed, name);
    QCOMPARE(result.ok(), !nameTaken);
    if (nameTaken) {
        // Nothing moved: both files as they were, the record still in the Trash.
        QCOMPARE(result.error, EEXIST);
        // With the name taken the restore reports EEXIST and leaves the newer file's content in
        // place.
        QCOMPARE(dir.read(QStringLiteral("photo0001.jpg")), QByteArray("second"));
        QVERIFY(QFileInfo::exists(inTrash));
        QVERIFY(QFileInfo::exists(info));
    } else {
        QCOMPARE(dir.read(QStringLiteral("photo0001.jpg")), QByteArray("first"));
        QVERIFY(!QFileInfo::exists(inTrash));
        QVERIFY(!QFileInfo::exists(info));
        // On success the returned stamp must match the restored file as it now lies.
        QVERIFY(fileStamp(name) == result.written);
    }
}

void TestSlotBatch::undoReport()
{
    UndoOutcome outcome;
    // An outcome with nothing left over gives an empty report.
    QCOMPARE(Texts::undoReport(outcome), QString());
    // Seven failures, more than the five listed by name.
    for (int i = 1; i <= 7; ++i)
        outcome.left.push_back({QStringLiteral("/d/n%1.jpg").arg(i),
                                Result::failure(Fault::System, 0, {}, QStringLiteral("reason %1").arg(i))});
    const QString text = Texts::undoReport(outcome);
    QVERIFY2(text.startsWith(QStringLiteral("7 個")), qPrintable(text));
    // The first five by name with their reasons, the rest counted.
    for (int i = 1; i <= 5; ++i)
        QVERIFY2(text.contains(QStringLiteral("n%1.jpg: システムのエラーです (reason %1)").arg(i)),
                 qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("n6.jpg")), qPrintable(text));
    // Seven failures minus five named leaves a count of 2 for the rest.
    QVERIFY2(text.contains(QStringLiteral("ほか 2 個")), qPrintable(text));
}

void TestSlotBatch::undoOnFat_data()
{
    // from: where the selected files lie, "disk" or "fat". existing: a file already at the first new
    // name, which goes to the Trash and comes back with undo.
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("existing");
    QTest::newRow("copy onto FAT") << "disk" << false << false;
    QTest::newRow("copy onto FAT, replacing a file") << "disk" << false << true;
    QTest::newRow("move within FAT") << "fat" << true << false;
    QTest::newRow("move from disk onto FAT") << "disk" << true << false;
    QTest::newRow("move from disk onto FAT, replacing a file") << "disk" << true << true;
}

void TestSlotBatch::undoOnFat()
{
    // A FAT card through FUSE sets a file's time when it is renamed: what the batch recorded must be
    // the file as it lies under its new name, or undo would find every file changed.
    QFETCH(QString, from);
    QFETCH(bool, move);
    QFETCH(bool, existing);
    TestDir dir;
    const QString fat = dir.mkdir(QStringLiteral("fat"));
    // The FAT image is mounted on the fat folder; without FUSE the test is skipped rather than
    // failed.
    FatMount mount(dir.filePath(QStringLiteral("fat.img")), fat);
    if (!mount.ok())
        QSKIP(qPrintable(QStringLiteral("no FAT medium through FUSE: ") + mount.error()));
    // The sources lie on the card only for a move within FAT, otherwise on the ordinary disk.
    const QString src = from == QLatin1String("fat") ? fat + QStringLiteral("/src") : dir.mkdir("src");
    const QString dst = fat + QStringLiteral("/dst");
    QVERIFY(QDir().mkpath(src) && QDir().mkpath(dst));
    // Photos taken long ago: a time the card would not give them by itself.
    const auto write = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        // True only when the whole buffer is written and the old modification time is set, so any
        // failure fails the QVERIFY below.
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() &&
               file.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC),
                                QFileDevice::FileModificationTime);
    };
    QVERIFY(write(src + QStringLiteral("/a.jpg"), patterned(70000, 'a')));
    QVERIFY(write(src + QStringLiteral("/b.jpg"), patterned(90000, 'b')));
    // p0001.jpg is the first new name, so the run must trash it and undo must bring it back.
    if (existing)
        QVERIFY(write(dst + QStringLiteral("/p0001.jpg"), patterned(5000, 'o')));
    // Checksums by name of every file, hidden ones included, so a file left behind or lost after
    // undo shows up as a difference.
    const auto sums = [](const QString& folder) {
        QMap<QString, QByteArray> out;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            out.insert(name, fileChecksum(folder + QLatin1Char('/') + name));
        return out;
    };
    const QMap<QString, QByteArray> srcBefore = sums(src);
    const QMap<QString, QByteArray> dstBefore = sums(dst);

    const SlotClick click{
        src, {"a.jpg", "b.jpg"}, dst + QLatin1Char('/'), QStringLiteral("p"), QStringLiteral("1")};
    FakeSlots slots = click.slots();
    FakeBrowser browser = click.browser();
    SlotBatch batch(slots, 0, move, SlotBatch::makeRequest(slots, browser, 0), click.plan(), withWorkers());
    const BatchOutcome& outcome = runToEnd(batch);
    for (const ItemOutcome& item : outcome.items)
        QVERIFY2(item.state == ItemState::Done, qPrintable(Texts::fault(item.failure)));
    QCOMPARE(outcome.trashedCount(), existing ? 1 : 0);
    // Both files are written whether copied or moved, with exactly one trashed file when one was
    // already there.
    QCOMPARE(batch.record().filesWritten(), 2);

    // Undo works from the record alone; each file it could not put back is listed with its fault.
    const UndoOutcome undone = undoBatch(batch.record());
    QStringList left;
    for (const UndoOutcome::Left& l : undone.left)
        left << l.name + QStringLiteral(": ") + Texts::fault(l.failure);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    // Both folders must match their checksums from before the run: sources back after a move, new
    // names gone, a replaced file restored.
    QCOMPARE(sums(src), srcBefore);
    QCOMPARE(sums(dst), dstBefore);
}

QTEST_MAIN(TestSlotBatch)
#include "tst_slotbatch.moc"
