/*
 * Checks two helpers on plain data. inferSequence takes a folder's last file name and guesses a
 * fixed part and the next number. continueSeries moves a batch request's start number past files
 * of the same series already in its destination. Each check is data-driven: the _data method adds
 * columns and rows, and the matching slot fetches them by the same column name and type.
 */
#include "BatchPlan.h"
#include "SequenceInference.h"
#include "TestDir.h"

#include <QtTest>

class TestSequence : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void infer_data();
    void infer();
    void continueSeries_data();
    void continueSeries();
};

// Past files that came since a slot's number was set, a batch numbers on after the last file of its
// series in the folder, whatever else the folder holds.
void TestSequence::continueSeries_data()
{
    // Columns: the names created in the dst folder, the request's fixed part and start number, and
    // the start number expected back.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("fixedPart");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("next");

    // photo0015.JPG gives 15, the highest of 12, 15 and 13, so the batch starts at 16; listing
    // order and the extension's case play no part.
    QTest::newRow("after the highest, not the last listed")
        << QStringList{"photo0012.jpg", "photo0015.JPG", "photo0013.png", "zebra.txt"} << "photo"
        << "13"
        << "16";
    // PHOTO0020.jpg counts for the fixed part photo despite its case, so the start jumps from 13
    // to 21.
    QTest::newRow("another spelling of the fixed part")
        << QStringList{"photo0012.jpg", "PHOTO0020.jpg"} << "photo"
        << "13"
        << "21";
    QTest::newRow("no extension") << QStringList{"photo0030"} << "photo"
                                  << "13"
                                  << "31";
    // None of these counts: a longer fixed part, five digits, a double extension, something before
    // the fixed part and only two digits; the start stays 13.
    QTest::newRow("other series and near misses")
        << QStringList{"photo0012.jpg",    "photos0099.jpg", "photo00123.jpg",
                       "photo0050.tar.gz", "xphoto0077.jpg", "photo12.jpg"}
        << "photo"
        << "13"
        << "13";
    // The fixed part v1.2_ keeps its own dot, and 0007 still counts, giving 8.
    QTest::newRow("a dot in the fixed part") << QStringList{"v1.2_0007.tif"} << "v1.2_"
                                             << "1"
                                             << "8";
    // With an empty fixed part the bare 0041.jpg counts and photo0099.jpg does not, so the start
    // becomes 42.
    QTest::newRow("empty fixed part") << QStringList{"0041.jpg", "photo0099.jpg"} << ""
                                      << "1"
                                      << "42";
}

void TestSequence::continueSeries()
{
    QFETCH(QStringList, files);
    QFETCH(QString, fixedPart);
    QFETCH(QString, start);
    QFETCH(QString, next);
    TestDir dir;
    for (const QString& name : files)
        dir.createFile(QStringLiteral("dst/") + name, "x");
    BatchRequest request;
    // newPath carries a trailing slash, the same form the slot paths take in the batch tests.
    request.newPath = dir.filePath(QStringLiteral("dst")) + QLatin1Char('/');
    request.fixedPart = fixedPart;
    request.startNumber = start;
    // Called by its qualified name because this test slot has the same name as the function.
    const BatchRequest onwards = ::continueSeries(request);
    QCOMPARE(onwards.startNumber, next);
    // Nothing of the series lies at or past the new number: a file found there later came since.
    QVERIFY(onwards.namesWhenNumbered.has_value());
    QVERIFY(onwards.namesWhenNumbered->isEmpty());
}

void TestSequence::infer_data()
{
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("fileNo");
    QTest::addColumn<QString>("fileName");

    // Each row names the folder's last file; photo0012.jpg splits into the fixed part photo and
    // 12, and 12 plus one gives 13.
    QTest::newRow("photo0012.jpg") << "photo0012.jpg" << true << "13"
                                   << "photo";
    QTest::newRow("IMG_0099.JPG") << "IMG_0099.JPG" << true << "100"
                                  << "IMG_";
    QTest::newRow("0007.png") << "0007.png" << true << "8"
                              << "";
    // 9999 plus one gives 10000: the number widens past four digits rather than wrapping.
    QTest::newRow("photo9999.jpg") << "photo9999.jpg" << true << "10000"
                                   << "photo";
    // A name with no four-digit run before its extension still counts as a change, to an empty
    // fixed part and number 1.
    QTest::newRow("report.txt") << "report.txt" << true << "1"
                                << "";
    QTest::newRow("scan12.tif") << "scan12.tif" << true << "1"
                                << "";
    QTest::newRow("archive0003.tar.gz") << "archive0003.tar.gz" << true << "1"
                                        << "";
    QTest::newRow("README") << "README" << true << "1"
                            << "";
    // ab.txt and .profile give changed false, so infer compares neither fileNo nor fileName for
    // them.
    QTest::newRow("ab.txt") << "ab.txt" << false << ""
                            << "";
    QTest::newRow(".profile") << ".profile" << false << ""
                              << "";
    QTest::newRow("thumbs.db") << "thumbs.db" << true << "1"
                               << "";
    // 0 plus one is written as 1 without leading zeros, and the fixed part x is kept.
    QTest::newRow("0000 gives 1") << "x0000.a" << true << "1"
                                  << "x";
    // An empty folder passes an empty name and still gets number 1.
    QTest::newRow("empty folder") << "" << true << "1"
                                  << "";
    // Only four ASCII digits pass: signs, blanks, points and other scripts' digits do not.
    QTest::newRow("sign") << "a+123.jpg" << true << "1"
                          << "";
    QTest::newRow("blank") << "a 123.jpg" << true << "1"
                           << "";
    QTest::newRow("point") << "a1.23.jpg" << true << "1"
                           << "";
    QTest::newRow("exponent") << "a1e10.jpg" << true << "1"
                              << "";
    QTest::newRow("fullwidth digits") << "写真０１２３.jpg" << true << "1"
                                      << "";
    // A fixed part in another script is kept as long as the four digits are ASCII: 0041 gives 42.
    QTest::newRow("japanese fixed part") << "写真0041.jpg" << true << "42"
                                         << "写真";
    // A dot with nothing after it still ends the digits: v0001. gives v and 2.
    QTest::newRow("dot right after digits") << "v0001." << true << "2"
                                            << "v";
    // The dot search looks at the last 255 characters only.
    QTest::newRow("dot at 255 from end")
        << QString(QStringLiteral("p0005.") + QString(254, u'x')) << true << "6"
        << "p";
    // One more x puts the dot out of reach, so the name falls back to number 1 and an empty fixed
    // part.
    QTest::newRow("dot at 256 from end")
        << QString(QStringLiteral("p0005.") + QString(255, u'x')) << true << "1"
        << "";
    // A 300-character fixed part is kept whole, since its dot lies within the last 255 characters.
    QTest::newRow("long name, dot near end")
        << QString(QString(300, u'a') + QStringLiteral("0007.jpg")) << true << "8" << QString(300, u'a');
}

void TestSequence::infer()
{
    QFETCH(QString, lastName);
    QFETCH(bool, changed);
    QFETCH(QString, fileNo);
    QFETCH(QString, fileName);
    const SequenceGuess guess = inferSequence(lastName);
    QCOMPARE(guess.changed, changed);
    // The guessed values are compared only for rows that expect a change.
    if (changed) {
        QCOMPARE(guess.fileNo, fileNo);
        QCOMPARE(guess.fileName, fileName);
    }
}

QTEST_GUILESS_MAIN(TestSequence)
#include "tst_sequence.moc"
