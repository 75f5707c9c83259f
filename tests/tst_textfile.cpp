#include "TestDir.h"
#include "TextFile.h"

#include <QtTest>

// Reads every field the reader gives, then one more read that must fail and leave its target alone.
static QStringList readAllFields(const QString& path, bool* lastReadKeptTarget)
{
    TextFileReader reader;
    QStringList fields;
    if (!reader.open(path))
        return {QStringLiteral("<not opened>")};
    QString field;
    while (reader.readField(field))
        fields.push_back(field);
    QString target = QStringLiteral("untouched");
    *lastReadKeptTarget = !reader.readField(target) && target == QLatin1String("untouched");
    return fields;
}

class TestTextFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fields_data();
    void fields();
    void fieldsThatAreLines_data();
    void fieldsThatAreLines();
    void lines_data();
    void lines();
    void openFails_data();
    void openFails();
    void failedReadKeepsLastValue();
};

void TestTextFile::fields_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("crlf lines") << QByteArray("/a/\r\n/b/\r\n") << QStringList{"/a/", "/b/"};
    QTest::newRow("lf lines") << QByteArray("/a/\n/b/\n") << QStringList{"/a/", "/b/"};
    QTest::newRow("no final line end") << QByteArray("/a/\r\n/b/") << QStringList{"/a/", "/b/"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("empty lines between") << QByteArray("a\r\n\r\n\r\nb\r\n") << QStringList{"a", "", "", "b"};
    QTest::newRow("comma splits a line") << QByteArray("/x,y/\r\n/z/\r\n") << QStringList{"/x", "y/", "/z/"};
    QTest::newRow("trailing comma gives an empty field")
        << QByteArray("a,\r\nb\r\n") << QStringList{"a", "", "b"};
    QTest::newRow("surrounding blanks dropped")
        << QByteArray("  /a b/  \r\n\t/c/\t\r\n") << QStringList{"/a b/", "/c/"};
    QTest::newRow("blanks around comma") << QByteArray(" a , b \r\n") << QStringList{"a", "b"};
    QTest::newRow("quoted keeps commas and blanks")
        << QByteArray("\" /a,b/ \"\r\nc\r\n") << QStringList{" /a,b/ ", "c"};
    QTest::newRow("text after closing quote dropped")
        << QByteArray("\"ab\"cd,ef\r\n") << QStringList{"ab", "ef"};
    QTest::newRow("quote after leading blanks") << QByteArray("   \"q\"\r\n") << QStringList{"q"};
    QTest::newRow("quote inside a field is kept") << QByteArray("a\"b\r\n") << QStringList{"a\"b"};
    QTest::newRow("quoted field runs over a line end")
        << QByteArray("\"a\r\nb\"\r\nc\r\n") << QStringList{"a\r\nb", "c"};
    QTest::newRow("unclosed quote runs to the end")
        << QByteArray("\"abc\r\ndef\r\n") << QStringList{"abc\r\ndef\r\n"};
    QTest::newRow("utf-8 text") << QByteArray("/写真/アルバム/\r\n") << QStringList{"/写真/アルバム/"};
    QTest::newRow("blank-only line is an empty field") << QByteArray("   \r\nx\r\n") << QStringList{"", "x"};
    QTest::newRow("lone CR stays in the field") << QByteArray("a\rb\n") << QStringList{"a\rb"};

    // Damage: a field longer than a path can be reads as empty; the fields after it are intact.
    const qsizetype max = TextFileReader::MaxFieldBytes;
    const QByteArray atMax(max, 'm');
    QTest::newRow("field at the bound") << atMax + "\r\nb\r\n" << QStringList{QString(atMax), "b"};
    QTest::newRow("field at the bound, quoted") << "\"" + atMax + "\"\r\nb\r\n"
                                                << QStringList{QString(atMax), "b"};
    QTest::newRow("field past the bound") << atMax + "m\r\nb\r\n" << QStringList{"", "b"};
    QTest::newRow("field past the bound, then a comma") << atMax + "m,c\r\nb\r\n" << QStringList{"", "b"};
    QTest::newRow("short field, then a long one on the line") << "a," + atMax + "m\r\nb\r\n"
                                                              << QStringList{"", "b"};
    QTest::newRow("field past the bound, last line") << atMax + "mmmm" << QStringList{""};
    QTest::newRow("line of a megabyte") << QByteArray(1 << 20, ',') + "\nb\n" << QStringList{"", "b"};
    QTest::newRow("quoted field over lines past the bound")
        << "\"" + QByteArray(4000, 'q') + "\r\n" + QByteArray(200, 'q') + "\",x\r\nnext\r\n"
        << QStringList{"", "x", "next"};
    QTest::newRow("quoted field ends with the line that takes it past the bound")
        << "\"" + QByteArray(4000, 'q') + "\r\n" + QByteArray(200, 'q') + "\r\nnext\r\n"
        << QStringList{"", "next"};
    QTest::newRow("unclosed quote over many lines")
        << "\"" + QByteArray(5000, '\n') << QStringList(5000 - max, QString());
    QTest::newRow("quoted field ended by an overlong line") << "\"open\r\n" + atMax + "mmm\"\r\nb\r\n"
                                                            << QStringList{"", "b"};
}

void TestTextFile::fields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    TestDir dir;
    const QString path = dir.createFile(QStringLiteral("f.ini"), bytes);
    bool kept = false;
    QCOMPARE(readAllFields(path, &kept), expected);
    QVERIFY2(kept, "a read past the end must fail and leave its target unchanged");
}

void TestTextFile::fieldsThatAreLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<bool>>("wasLine");  // per field read
    QTest::addColumn<QByteArrayList>("lines"); // per field read: its line, empty when it was not one

    QTest::newRow("one field a line") << QByteArray("/a/\r\n/b/\n/c/") << QList<bool>{true, true, true}
                                      << QByteArrayList{"/a/", "/b/", "/c/"};
    QTest::newRow("latin-1 bytes as they were")
        << QByteArray("/caf\xe9/\r\n") << QList<bool>{true} << QByteArrayList{"/caf\xe9/"};
    QTest::newRow("blanks kept in the line")
        << QByteArray("  /a/ \r\n") << QList<bool>{true} << QByteArrayList{"  /a/ "};
    QTest::newRow("empty line") << QByteArray("\r\nx\r\n") << QList<bool>{true, true}
                                << QByteArrayList{"", "x"};
    QTest::newRow("comma: no part is the line")
        << QByteArray("/x,y/\r\n/z/\r\n") << QList<bool>{false, false, true} << QByteArrayList{"", "", "/z/"};
    QTest::newRow("quoted field that is the line")
        << QByteArray("\"/a,b/\"\r\n") << QList<bool>{true} << QByteArrayList{"\"/a,b/\""};
    QTest::newRow("quoted field over a line end")
        << QByteArray("\"a\r\nb\"\r\nc\r\n") << QList<bool>{false, true} << QByteArrayList{"", "c"};
    QTest::newRow("unclosed quote on the last line")
        << QByteArray("\"abc") << QList<bool>{false} << QByteArrayList{""};
    QTest::newRow("field past the bound") << QByteArray(TextFileReader::MaxFieldBytes + 1, 'm') + "\r\nb\r\n"
                                          << QList<bool>{false, true} << QByteArrayList{"", "b"};
}

// Which fields can be written back as their line's own bytes.
void TestTextFile::fieldsThatAreLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<bool>, wasLine);
    QFETCH(QByteArrayList, lines);
    TestDir dir;
    TextFileReader reader;
    QVERIFY(reader.open(dir.createFile(QStringLiteral("f.ini"), bytes)));
    QString field;
    for (int i = 0; i < wasLine.size(); ++i) {
        QVERIFY(reader.readField(field));
        QCOMPARE(reader.lastFieldWasLine(), wasLine[i]);
        QCOMPARE(reader.lastFieldLine(), lines[i]);
    }
    QVERIFY(!reader.readField(field));
}

void TestTextFile::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("three lines, last without line end")
        << QByteArray("one\r\ntwo\r\nthree") << QStringList{"one", "two", "three"};
    QTest::newRow("empty lines kept") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
    QTest::newRow("commas and quotes untouched") << QByteArray(" \"a\", b \n") << QStringList{" \"a\", b "};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("nul bytes") << QByteArray("a\0b\r\n", 5) << QStringList{QString::fromLatin1("a\0b", 3)};
    const QByteArray atMax(TextFileReader::MaxLineBytes, 'l');
    QTest::newRow("line at the bound") << atMax + "\r\nz" << QStringList{QString(atMax), "z"};
    QTest::newRow("line past the bound reads empty") << atMax + "l\r\nz" << QStringList{"", "z"};
}

void TestTextFile::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    TestDir dir;
    TextFileReader reader;
    QVERIFY(reader.open(dir.createFile(QStringLiteral("readme.txt"), bytes)));
    QStringList lines;
    while (!reader.atEnd()) {
        QString line;
        QVERIFY(reader.readLine(line));
        lines.push_back(line);
    }
    QCOMPARE(lines, expected);
    QString target = QStringLiteral("untouched");
    QVERIFY(!reader.readLine(target));
    QCOMPARE(target, QStringLiteral("untouched"));
}

void TestTextFile::openFails_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing file") << "missing.ini";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("inside a file") << "plain/inner.ini";
}

void TestTextFile::openFails()
{
    QFETCH(QString, relative);
    TestDir dir;
    dir.mkdir(QStringLiteral("folder"));
    dir.createFile(QStringLiteral("plain"), "x");
    TextFileReader reader;
    QVERIFY(!reader.open(dir.filePath(relative)));
    QString target = QStringLiteral("kept");
    QVERIFY(!reader.readField(target));
    QCOMPARE(target, QStringLiteral("kept"));
    QVERIFY(reader.atEnd());
}

void TestTextFile::failedReadKeepsLastValue()
{
    // The load relies on this: slots past a short file see the last field read.
    TestDir dir;
    TextFileReader reader;
    QVERIFY(reader.open(dir.createFile(QStringLiteral("f.ini"), "/first/\r\n/last/\r\n")));
    QString value;
    QVERIFY(reader.readField(value));
    QVERIFY(reader.readField(value));
    QVERIFY(!reader.readField(value));
    QCOMPARE(value, QStringLiteral("/last/"));
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
