// Naming and numbering of a batch, from texts alone.
#include "BatchPlan.h"
#include "BatchPreview.h"

#include <QtTest>

// Data-driven QtTest cases for the pure planning functions: sequence text parsing, four-digit
// padding, target naming, and what happens when numbering passes 9999.
class TestBatchPlan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sequenceNumber_data();
    void sequenceNumber();
    void plan_data();
    void plan();
    void planFromSeveralFolders();
};

void TestBatchPlan::sequenceNumber_data()
{
    // Each row holds an input text, the value expected from sequenceValue, and the four-digit text
    // paddedSequence should give for it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // -1: outside the limit
    QTest::addColumn<QString>("padded");

    // Accepted texts are plain ASCII digits up to four long, so "00001" is refused for its length
    // even though its value is 1; sign, blank, letter and fullwidth rows must all yield no value.
    QTest::newRow("empty counts as 0") << "" << 0 << "0000";
    QTest::newRow("one digit") << "7" << 7 << "0007";
    QTest::newRow("already padded") << "0013" << 13 << "0013";
    QTest::newRow("three digits") << "007" << 7 << "0007";
    QTest::newRow("9999") << "9999" << 9999 << "9999";
    QTest::newRow("10000") << "10000" << -1 << "";
    QTest::newRow("five digits, leading zero") << "00001" << -1 << "";
    QTest::newRow("sign") << "+5" << -1 << "";
    QTest::newRow("minus") << "-1" << -1 << "";
    QTest::newRow("blank") << " 5" << -1 << "";
    QTest::newRow("letters") << "12a" << -1 << "";
    QTest::newRow("fullwidth digits") << "１２" << -1 << "";
}

// For rejected rows, the failure message prints the parsed value, so an unexpected acceptance
// shows what was read. For accepted rows the value is padded: "7" gives 7, which gives "0007".
void TestBatchPlan::sequenceNumber()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(QString, padded);
    const std::optional<int> got = sequenceValue(text);
    if (value < 0) {
        QVERIFY2(!got, qPrintable(QString::number(got.value_or(-1))));
        return;
    }
    QCOMPARE(got, std::optional<int>(value));
    QCOMPARE(paddedSequence(*got), padded);
}

// Targets are newPath, then fixedPart, then the padded number, then everything from the rightmost
// dot of the name. So "a.b.jpg" keeps ".jpg", ".profile" keeps the whole name, "x." keeps its lone
// dot, and "README" gets no extension.
void TestBatchPlan::plan_data()
{
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QString>("badNumber"); // empty: the plan runs to its end
    QTest::addColumn<QString>("next");      // the number text after all planned items

    QTest::newRow("a.jpg + b.JPG, photo 13")
        << "/d/"
        << "photo"
        << "13" << QStringList{"a.jpg", "b.JPG"} << QStringList{"/d/photo0013.jpg", "/d/photo0014.JPG"} << ""
        << "15";
    QTest::newRow("README without a dot after an extension")
        << "/d/"
        << "photo"
        << "1" << QStringList{"a.jpg", "README"} << QStringList{"/d/photo0001.jpg", "/d/photo0002"} << ""
        << "3";
    QTest::newRow("rightmost dot, leading dot")
        << "/d/"
        << ""
        << "" << QStringList{"a.b.jpg", ".profile", "x."}
        << QStringList{"/d/0000.jpg", "/d/0001.profile", "/d/0002."} << ""
        << "3";
    // Start 9999 plans a.jpg as 9999. b.jpg would need 10000, so planning stops there, badNumber
    // is "10000", and b.jpg and c.jpg both go to notCopied (1 item plus 2 not copied makes 3
    // names).
    QTest::newRow("9999 then 10000") << "/d/"
                                     << "photo"
                                     << "9999" << QStringList{"a.jpg", "b.jpg", "c.jpg"}
                                     << QStringList{"/d/photo9999.jpg"} << "10000"
                                     << "10000";
    QTest::newRow("five digits from the start") << "/d/"
                                                << "p"
                                                << "10000" << QStringList{"a.jpg"} << QStringList{} << "10000"
                                                << "10000";
    QTest::newRow("not a number") << "/d/"
                                  << "p"
                                  << "12a" << QStringList{"a.jpg"} << QStringList{} << "12a"
                                  << "12a";
    // newPath is joined as typed, with no separator inserted, so "/d/sub" with "x" gives
    // "/d/subx0005.txt".
    QTest::newRow("destination without separator")
        << "/d/sub"
        << "x"
        << "5" << QStringList{"a.txt"} << QStringList{"/d/subx0005.txt"} << ""
        << "6";
    QTest::newRow("doubled separator kept as typed")
        << "/d//"
        << "p"
        << "1" << QStringList{"a.txt"} << QStringList{"/d//p0001.txt"} << ""
        << "2";
    QTest::newRow("nothing selected") << "/d/"
                                      << "p"
                                      << "13" << QStringList{} << QStringList{} << ""
                                      << "13";
}

void TestBatchPlan::plan()
{
    QFETCH(QString, newPath);
    QFETCH(QString, fixed);
    QFETCH(QString, start);
    QFETCH(QStringList, names);
    QFETCH(QStringList, targets);
    QFETCH(QString, badNumber);
    QFETCH(QString, next);

    BatchRequest request;
    request.newPath = newPath;
    // oldPath is fixed so every oldName can be checked as "/s/" followed by the item's name.
    request.oldPath = QStringLiteral("/s/");
    request.fixedPart = fixed;
    request.startNumber = start;
    request.selectedNames = names;
    const BatchPlan plan = planBatch(request);

    QStringList got;
    std::optional<int> highest;
    for (const BatchItem& item : plan.items) {
        got << item.newName;
        QCOMPARE(item.oldName, QStringLiteral("/s/") + item.name);
        // The loop overwrites this on every item, leaving the number of the last planned item, or
        // empty when nothing was planned.
        highest = item.number;
    }
    QCOMPARE(got, targets);
    // outOfRange must be set exactly when a bad number text is expected, never on a plan that ran
    // to its end.
    QCOMPARE(plan.outOfRange, !badNumber.isEmpty());
    QCOMPARE(plan.badNumber, badNumber);
    // Every selected name is either planned or kept as a file the batch must not overwrite.
    QCOMPARE(plan.items.size() + plan.notCopied.size(), names.size());
    for (const QString& name : plan.notCopied)
        QVERIFY(name.startsWith(QStringLiteral("/s/")));
    // With start "13" and highest 14, the next text is "15". With no items, the start text comes
    // back unchanged, even an unparsable one like "12a".
    QCOMPARE(nextSequenceText(start, highest), next);
}

// sourceFolders runs parallel to selectedNames by index, so each name is joined with its own
// folder rather than oldPath.
void TestBatchPlan::planFromSeveralFolders()
{
    // Dropped files of two folders: every item, and every name beyond the last number, keeps its own.
    BatchRequest request;
    request.newPath = QStringLiteral("/d/");
    request.oldPath = QStringLiteral("/x/");
    request.fixedPart = QStringLiteral("p");
    request.startNumber = QStringLiteral("9998");
    request.selectedNames = {"a.jpg", "b.jpg", "a.jpg"};
    request.sourceFolders = {"/x/", "/y/", "/y/"};
    // leftOut entries pass from the request into the plan unchanged, alongside the numbered items.
    request.leftOut = {{QStringLiteral("/x/sub"), Result::failure(Fault::IsFolder)}};
    const BatchPlan plan = planBatch(request);

    QCOMPARE(plan.items.size(), 2);
    QCOMPARE(plan.items.at(0).oldName, QStringLiteral("/x/a.jpg"));
    QCOMPARE(plan.items.at(1).oldName, QStringLiteral("/y/b.jpg"));
    QCOMPARE(plan.items.at(1).folder, QStringLiteral("/y/"));
    QCOMPARE(plan.items.at(1).newName, QStringLiteral("/d/p9999.jpg"));
    // The duplicate a.jpg from /y/ would need 10000, so it is reported with its own folder, not
    // with oldPath "/x/".
    QCOMPARE(plan.notCopied, QStringList{"/y/a.jpg"});
    QCOMPARE(plan.leftOut.size(), 1);
    QCOMPARE(plan.leftOut.at(0).fullName, QStringLiteral("/x/sub"));

    // Without the first file, as a run without duplicates plans it: the others keep their folders.
    const BatchPlan rest = planBatch(requestWithout(request, {0}));
    QCOMPARE(rest.items.size(), 2);
    QCOMPARE(rest.items.at(0).oldName, QStringLiteral("/y/b.jpg"));
    // With index 0 removed, numbering restarts at the start text: b.jpg takes 9998 and a.jpg takes
    // 9999, so nothing falls past the limit.
    QCOMPARE(rest.items.at(0).newName, QStringLiteral("/d/p9998.jpg"));
    QCOMPARE(rest.items.at(1).oldName, QStringLiteral("/y/a.jpg"));
}

QTEST_GUILESS_MAIN(TestBatchPlan)
#include "tst_batchplan.moc"
