/*
 * Checks the natural ordering of names and the folder scan it is used with. sortNatural must order
 * digit runs by value, ignore letter case when ordering, and still break every tie, so no two
 * different names ever compare equal. naturalCompare, and the sorted() and last() of NaturalList,
 * must agree with sortNatural on the same names. scanFolder must sort entries into files and
 * folders, following symbolic links, and return nothing for a folder that does not exist.
 */
#include "FolderScan.h"
#include "NaturalOrder.h"
#include "TestDir.h"

#include <QRandomGenerator>
#include <QtTest>

#include <unistd.h>

class TestNaturalOrder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void order_data();
    void order();
    void totalAndConsistent();
    void scanKinds();
    void randomNamesAgree();
};

void TestNaturalOrder::order_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("numbers by value") << QStringList{"img10.jpg", "img2.jpg", "img1.jpg"}
                                      << QStringList{"img1.jpg", "img2.jpg", "img10.jpg"};
    // Case is ignored: plain code-point order would put "Thumbs.db" before "photo0012.jpg", but
    // here "Apple" < "photo" < "Thumbs".
    QTest::newRow("case ignored") << QStringList{"Thumbs.db", "photo0012.jpg", "Apple.txt"}
                                  << QStringList{"Apple.txt", "photo0012.jpg", "Thumbs.db"};
    QTest::newRow("padded series stays in order")
        << QStringList{"photo0010.jpg", "photo0009.jpg", "photo0100.jpg"}
        << QStringList{"photo0009.jpg", "photo0010.jpg", "photo0100.jpg"};
    // Names that differ only in case still get a fixed order, with the uppercase one first, so the
    // order is total.
    QTest::newRow("case-only difference is total")
        << QStringList{"a.txt", "A.txt"} << QStringList{"A.txt", "a.txt"};
    // Equal number values are ordered by padding, fewest leading zeros first: x7, then x07, then
    // x007.
    QTest::newRow("leading zeros tie broken")
        << QStringList{"x007", "x7", "x07"} << QStringList{"x7", "x07", "x007"};
    // A name that is a prefix of another comes first, and "." comes before a digit run at the same
    // place.
    QTest::newRow("shorter prefix first") << QStringList{"photo.jpg", "photo", "photo0001.jpg"}
                                          << QStringList{"photo", "photo.jpg", "photo0001.jpg"};
    // Twenty-one digits do not fit in a 64-bit integer, so the comparison must not depend on
    // parsing the number: 99999999999999999999 still sorts before 100000000000000000000.
    QTest::newRow("huge digit runs") << QStringList{"a99999999999999999999", "a100000000000000000000"}
                                     << QStringList{"a99999999999999999999", "a100000000000000000000"};
    // Digit runs inside non-ASCII names are compared by value too: 写真9 comes before 写真10.
    QTest::newRow("japanese names") << QStringList{"写真10", "写真9", "アルバム"}
                                    << QStringList{"アルバム", "写真9", "写真10"};
}

void TestNaturalOrder::order()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    sortNatural(input);
    QCOMPARE(input, expected);
}

void TestNaturalOrder::totalAndConsistent()
{
    // sortNatural and naturalCompare agree, and no two different names compare equal.
    QStringList names{"b",  "B", "b1", "B01", "b001", "a.txt", "A.TXT",
                      "10", "9", "",   "Ä",   "ä",    "z2y",   "z10y"};
    // The list holds case pairs, padded numbers, an empty name and letters outside ASCII, so that
    // each tie-break rule gets used.
    sortNatural(names);
    for (int i = 1; i < names.size(); ++i) {
        // Checking strict order in both directions for each neighbouring pair shows the comparison
        // is consistent with the sort and never returns 0 for two different names.
        QVERIFY2(naturalCompare(names[i - 1], names[i]) < 0, qPrintable(names[i - 1] + " / " + names[i]));
        QVERIFY(naturalCompare(names[i], names[i - 1]) > 0);
    }
    QCOMPARE(naturalCompare(u"same", u"same"), 0);
}

// Symbolic links count as what they point to: link.jpg as a file and linkdir as a folder. The
// dangling link is in neither list, and hidden names are kept.
void TestNaturalOrder::scanKinds()
{
    TestDir dir;
    dir.createFile(QStringLiteral("a.jpg"));
    dir.createFile(QStringLiteral(".hidden"));
    dir.mkdir(QStringLiteral("sub"));
    // The link targets are relative, so they resolve inside the test folder.
    QVERIFY(::symlink("a.jpg", qPrintable(dir.filePath(QStringLiteral("link.jpg")))) == 0);
    QVERIFY(::symlink("sub", qPrintable(dir.filePath(QStringLiteral("linkdir")))) == 0);
    QVERIFY(::symlink("nowhere", qPrintable(dir.filePath(QStringLiteral("dangling")))) == 0);

    std::optional<QStringList> files = scanFolder(dir.path(), EntryKind::Files);
    QVERIFY(files);
    files->sort();
    QCOMPARE(*files, (QStringList{".hidden", "a.jpg", "link.jpg"}));
    std::optional<QStringList> folders = scanFolder(dir.path(), EntryKind::Folders);
    QVERIFY(folders);
    folders->sort();
    QCOMPARE(*folders, (QStringList{"linkdir", "sub"}));

    // A folder that does not exist gives an empty optional, not an empty list.
    QVERIFY(!scanFolder(dir.filePath(QStringLiteral("missing")), EntryKind::Files));
}

void TestNaturalOrder::randomNamesAgree()
{
    // The in-place comparison, the sort keys and the greatest-name search must give one order.
    QRandomGenerator random(20261212);
    // The alphabet mixes case, zero-padded digits, punctuation and non-ASCII letters, so random
    // names often tie on case or on number value.
    const QString alphabet = QStringLiteral("aAbZ0019._-xé写");
    QStringList names;
    for (int i = 0; i < 3000; ++i) {
        QString name;
        // bounded(9) gives lengths 0 to 8, so the empty name can occur.
        const int length = random.bounded(9);
        for (int k = 0; k < length; ++k)
            name += alphabet[random.bounded(static_cast<int>(alphabet.size()))];
        // Duplicates are dropped, because the check at the end needs strict order between
        // neighbours.
        if (!names.contains(name))
            names.push_back(name);
    }
    NaturalList list;
    list.assign(names);
    // The greatest name is read before sorted() is called, so that search is tested on the list
    // just as it was assigned.
    const QString greatest = list.last();
    QStringList sorted = names;
    sortNatural(sorted);
    // The list's own sort keys must give exactly the order of sortNatural.
    QCOMPARE(list.sorted(), sorted);
    QCOMPARE(greatest, sorted.last());
    for (int i = 1; i < sorted.size(); ++i)
        QVERIFY2(naturalCompare(sorted[i - 1], sorted[i]) < 0, qPrintable(sorted[i - 1] + " / " + sorted[i]));
}

QTEST_GUILESS_MAIN(TestNaturalOrder)
#include "tst_naturalorder.moc"
