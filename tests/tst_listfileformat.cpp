/*
 * Tests the list file reader and writer. Each case writes byte strings to a temporary file, reads
 * them back field by field through ListFile::FieldReader, and compares the result with the
 * expected fields, covering commas, quotes, blanks, line ends and fields past
 * ListFile::MaxFieldBytes. The reader is also checked reading from memory, when opening fails, and
 * for which fields were a whole line. ListFile::readFields is checked to pad its result to
 * SlotCount texts. Each line made by lineFor is written and read back; where no line is made, the
 * test shows the destination would not survive, and whyUnstorable must give the expected reason.
 */
#include "ListFileFormat.h"
#include "SlotAccess.h"
#include "TestDir.h"

#include <QtTest>

// Reads every field the reader gives, and tells whether one more read gave nothing.
static QStringList readAllFields(ListFile::FieldReader& reader, bool* endsThere)
{
    QStringList fields;
    // An empty field comes back as an engaged optional holding an empty string, so only a
    // disengaged optional ends the loop.
    while (const std::optional<QString> field = reader.readField())
        fields.push_back(*field);
    *endsThere = reader.atEnd() && !reader.readField();
    return fields;
}

// On a failed open this returns one sentinel text that no expected list holds, so the comparison
// fails visibly; endsThere keeps whatever the caller set.
static QStringList readAllFields(const QString& path, bool* endsThere)
{
    ListFile::FieldReader reader;
    if (!reader.open(path).ok())
        return {QStringLiteral("<not opened>")};
    return readAllFields(reader, endsThere);
}

class TestListFileFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fields_data();
    void fields();
    void fieldsThatAreLines_data();
    void fieldsThatAreLines();
    void openFails_data();
    void openFails();
    void readFields_data();
    void readFields();
    void lines_data();
    void lines();
};

void TestListFileFormat::fields_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("crlf lines") << QByteArray("/a/\r\n/b/\r\n") << QStringList{"/a/", "/b/"};
    QTest::newRow("lf lines") << QByteArray("/a/\n/b/\n") << QStringList{"/a/", "/b/"};
    QTest::newRow("no final line end") << QByteArray("/a/\r\n/b/") << QStringList{"/a/", "/b/"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // A lone line end gives one empty field, while an empty file gives none at all.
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
    // Text between the closing quote and the next comma is discarded, so "ab"cd gives only ab.
    QTest::newRow("text after closing quote dropped")
        << QByteArray("\"ab\"cd,ef\r\n") << QStringList{"ab", "ef"};
    QTest::newRow("quote after leading blanks") << QByteArray("   \"q\"\r\n") << QStringList{"q"};
    QTest::newRow("quote inside a field is kept") << QByteArray("a\"b\r\n") << QStringList{"a\"b"};
    // Inside quotes the CR LF is kept in the field, so one field can span two lines of the file.
    QTest::newRow("quoted field runs over a line end")
        << QByteArray("\"a\r\nb\"\r\nc\r\n") << QStringList{"a\r\nb", "c"};
    // With no closing quote, the field takes every remaining byte, the final CR LF included.
    QTest::newRow("unclosed quote runs to the end")
        << QByteArray("\"abc\r\ndef\r\n") << QStringList{"abc\r\ndef\r\n"};
    QTest::newRow("utf-8 text") << QByteArray("/写真/アルバム/\r\n") << QStringList{"/写真/アルバム/"};
    QTest::newRow("blank-only line is an empty field") << QByteArray("   \r\nx\r\n") << QStringList{"", "x"};
    // Only LF ends a line; a CR that no LF follows stays in the field.
    QTest::newRow("lone CR stays in the field") << QByteArray("a\rb\n") << QStringList{"a\rb"};

    // Damage: a field longer than a path can be reads as empty; the fields after it are intact.
    const qsizetype max = ListFile::MaxFieldBytes;
    const QByteArray atMax(max, 'm');
    // A field of exactly MaxFieldBytes is still read whole, quoted or not, because the quotes do
    // not count against the bound; one byte more makes it empty.
    QTest::newRow("field at the bound") << atMax + "\r\nb\r\n" << QStringList{QString(atMax), "b"};
    QTest::newRow("field at the bound, quoted") << "\"" + atMax + "\"\r\nb\r\n"
                                                << QStringList{QString(atMax), "b"};
    QTest::newRow("field past the bound") << atMax + "m\r\nb\r\n" << QStringList{"", "b"};
    // The rest of an overlong line is dropped as well, so c after the comma is never read.
    QTest::newRow("field past the bound, then a comma") << atMax + "m,c\r\nb\r\n" << QStringList{"", "b"};
    // Once any field on a line is past the bound, the whole line gives a single empty field, and
    // the short field a before it is lost too.
    QTest::newRow("short field, then a long one on the line") << "a," + atMax + "m\r\nb\r\n"
                                                              << QStringList{"", "b"};
    QTest::newRow("field past the bound, last line") << atMax + "mmmm" << QStringList{""};
    // A line this long gives one empty field, not one per comma.
    QTest::newRow("line of a megabyte") << QByteArray(1 << 20, ',') + "\nb\n" << QStringList{"", "b"};
    // The quoted field reads empty once its lines take it past the bound, and reading resumes
    // after its closing quote, so ,x still gives x.
    QTest::newRow("quoted field over lines past the bound")
        << "\"" + QByteArray(4000, 'q') + "\r\n" + QByteArray(200, 'q') + "\",x\r\nnext\r\n"
        << QStringList{"", "x", "next"};
    // With no closing quote, the field ends with the line that takes it past the bound, and next
    // is read as its own line.
    QTest::newRow("quoted field ends with the line that takes it past the bound")
        << "\"" + QByteArray(4000, 'q') + "\r\n" + QByteArray(200, 'q') + "\r\nnext\r\n"
        << QStringList{"", "next"};
    // The open quote's field takes the first max + 1 line ends and reads empty; each of the
    // remaining 5000 − max − 1 line ends then gives one more empty field, 5000 − max fields in
    // all.
    QTest::newRow("unclosed quote over many lines")
        << "\"" + QByteArray(5000, '\n') << QStringList(5000 - max, QString());
    // The field reads empty because its line runs past the bound, even though its closing quote
    // comes later on that line.
    QTest::newRow("quoted field ended by an overlong line") << "\"open\r\n" + atMax + "mmm\"\r\nb\r\n"
                                                            << QStringList{"", "b"};
}

void TestListFileFormat::fields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    // Each row gets a fresh directory, so no file is left over from an earlier row.
    TestDir dir;
    const QString path = dir.createFile(QStringLiteral("f.ini"), bytes);
    bool endsThere = false;
    QCOMPARE(readAllFields(path, &endsThere), expected);
    QVERIFY2(endsThere, "a read past the end must give nothing");

    // The same bytes in memory read the same: the save's check of its lines relies on it.
    ListFile::FieldReader inMemory;
    inMemory.openBytes(bytes);
    endsThere = false;
    QCOMPARE(readAllFields(inMemory, &endsThere), expected);
    QVERIFY(endsThere);
}

void TestListFileFormat::fieldsThatAreLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<bool>>("wasLine");  // per field read
    QTest::addColumn<QByteArrayList>("lines"); // per field read: its line, empty when it was not one

    QTest::newRow("one field a line") << QByteArray("/a/\r\n/b/\n/c/") << QList<bool>{true, true, true}
                                      << QByteArrayList{"/a/", "/b/", "/c/"};
    // The line is kept as raw bytes, so a byte that is not valid UTF-8 comes back unchanged.
    QTest::newRow("latin-1 bytes as they were")
        << QByteArray("/caf\xe9/\r\n") << QList<bool>{true} << QByteArrayList{"/caf\xe9/"};
    QTest::newRow("blanks kept in the line")
        << QByteArray("  /a/ \r\n") << QList<bool>{true} << QByteArrayList{"  /a/ "};
    QTest::newRow("empty line") << QByteArray("\r\nx\r\n") << QList<bool>{true, true}
                                << QByteArrayList{"", "x"};
    // When a comma splits a line, no part of it counts as the line; only the next line's field
    // does.
    QTest::newRow("comma: no part is the line")
        << QByteArray("/x,y/\r\n/z/\r\n") << QList<bool>{false, false, true} << QByteArrayList{"", "", "/z/"};
    QTest::newRow("quoted field that is the line")
        << QByteArray("\"/a,b/\"\r\n") << QList<bool>{true} << QByteArrayList{"\"/a,b/\""};
    // A quoted field that spans lines is not a line, but the field read after it is.
    QTest::newRow("quoted field over a line end")
        << QByteArray("\"a\r\nb\"\r\nc\r\n") << QList<bool>{false, true} << QByteArrayList{"", "c"};
    QTest::newRow("unclosed quote on the last line")
        << QByteArray("\"abc") << QList<bool>{false} << QByteArrayList{""};
    // An overlong field reads empty and is not a line, while the next line's field is.
    QTest::newRow("field past the bound") << QByteArray(ListFile::MaxFieldBytes + 1, 'm') + "\r\nb\r\n"
                                          << QList<bool>{false, true} << QByteArrayList{"", "b"};
}

// Which fields can be written back as their line's own bytes.
void TestListFileFormat::fieldsThatAreLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<bool>, wasLine);
    QFETCH(QByteArrayList, lines);
    TestDir dir;
    ListFile::FieldReader reader;
    QVERIFY(reader.open(dir.createFile(QStringLiteral("f.ini"), bytes)).ok());
    // After each read, lastFieldWasLine and lastFieldLine describe that read only; once every
    // listed field is read, no further field may follow.
    for (int i = 0; i < wasLine.size(); ++i) {
        QVERIFY(reader.readField());
        QCOMPARE(reader.lastFieldWasLine(), wasLine[i]);
        QCOMPARE(reader.lastFieldLine(), lines[i]);
    }
    QVERIFY(!reader.readField());
}

void TestListFileFormat::openFails_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing file") << "missing.ini";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("inside a file") << "plain/inner.ini";
}

void TestListFileFormat::openFails()
{
    QFETCH(QString, relative);
    TestDir dir;
    // The folder and the plain file give the three rows their different failures: a name that does
    // not exist, a directory, and a path below a regular file.
    dir.mkdir(QStringLiteral("folder"));
    dir.createFile(QStringLiteral("plain"), "x");
    ListFile::FieldReader reader;
    const Result opened = reader.open(dir.filePath(relative));
    // Every failure reports Fault::System with the exact path asked for, and the reader then acts
    // as if at its end.
    QCOMPARE(opened.fault, Fault::System);
    QCOMPARE(opened.path, dir.filePath(relative));
    QVERIFY(!reader.readField());
    QVERIFY(reader.atEnd());
}

void TestListFileFormat::readFields_data()
{
    QTest::addColumn<QByteArray>("bytes"); // null: no file at all
    QTest::addColumn<QStringList>("fields");

    // This row and the next differ only in a null versus an empty QByteArray: one creates no file,
    // the other an empty file, and both read zero fields.
    QTest::newRow("no file") << QByteArray() << QStringList{};
    QTest::newRow("empty file") << QByteArray("") << QStringList{};
    QTest::newRow("short file") << QByteArray("a\r\nb,c\r\n\r\n") << QStringList{"a", "b", "c", ""};
    // Fifteen x lines plus y,z make 17 fields; z, the seventeenth, is dropped, and fieldsRead
    // counts only the 16 that are kept.
    QTest::newRow("more than sixteen fields") << QByteArray("x\r\n").repeated(15) + "y,z\r\n"
                                              << QStringList(15, QStringLiteral("x")) + QStringList{"y"};
}

// Always sixteen texts: the fields read, then empty ones.
void TestListFileFormat::readFields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fields);
    TestDir dir;
    const QString path = dir.filePath(QStringLiteral("mavelor.ini"));
    if (!bytes.isNull())
        dir.createFile(QStringLiteral("mavelor.ini"), bytes);
    // Starting at -1 proves that readFields actually wrote the count.
    int fieldsRead = -1;
    QCOMPARE(ListFile::readFields(path, &fieldsRead),
             fields + QStringList(SlotCount - fields.size(), QString()));
    QCOMPARE(fieldsRead, fields.size());
}

void TestListFileFormat::lines_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QByteArray>("line"); // null: no line brings it back
    QTest::addColumn<int>("reason");      // why not, for those

    // -1 marks the rows that do have a line, so no reason is checked for them.
    const int none = -1;
    QTest::newRow("folder path") << "/home/a/photos/" << QByteArray("/home/a/photos/") << none;
    QTest::newRow("empty") << "" << QByteArray("") << none;
    QTest::newRow("root taken twice") << "//" << QByteArray("//") << none;
    QTest::newRow("inner blanks") << "/a b/c d/" << QByteArray("/a b/c d/") << none;
    QTest::newRow("inner quote") << "/say \"hi\"/" << QByteArray("/say \"hi\"/") << none;
    QTest::newRow("japanese") << "/写真/旅行/" << QByteArray("/写真/旅行/") << none;
    // A comma, or a blank at either end, makes the line quoted, since unquoted the comma would
    // split it and the blanks would be trimmed.
    QTest::newRow("comma") << "/a,b/" << QByteArray("\"/a,b/\"") << none;
    QTest::newRow("leading space") << " /a/" << QByteArray("\" /a/\"") << none;
    QTest::newRow("trailing space") << "/a/ " << QByteArray("\"/a/ \"") << none;
    QTest::newRow("leading tab") << "\t/a/" << QByteArray("\"\t/a/\"") << none;
    QTest::newRow("blanks only") << "   " << QByteArray("\"   \"") << none;
    const QString atBound(ListFile::MaxFieldBytes, u'x');
    // A field exactly at the bound is written as it is; toLatin1 gives the same bytes because
    // every character is x.
    QTest::newRow("longest field") << atBound << atBound.toLatin1() << none;
    // The text stays MaxFieldBytes long and its quoted line is two bytes longer, yet it still
    // reads back because quotes do not count against the bound.
    QTest::newRow("longest field with a comma")
        << atBound.left(1) + u',' + atBound.mid(2)
        << '"' + atBound.left(1).toLatin1() + ',' + atBound.mid(2).toLatin1() + '"' << none;

    // No line brings these back.
    QTest::newRow("line break") << "/a\n/b" << QByteArray() << int(ListFile::Unstorable::LineBreak);
    QTest::newRow("CR LF") << "/a\r\n/b" << QByteArray() << int(ListFile::Unstorable::LineBreak);
    QTest::newRow("lone CR") << "/a\rb/" << QByteArray() << int(ListFile::Unstorable::LineBreak);
    QTest::newRow("line break at the end") << "/a/\n" << QByteArray() << int(ListFile::Unstorable::LineBreak);
    // Unquoted, the comma would split the field; quoted, the inner quote would close it early. So
    // neither form reads back.
    QTest::newRow("quote and comma") << "/a\"b,c/" << QByteArray()
                                     << int(ListFile::Unstorable::QuoteAndComma);
    QTest::newRow("quote and comma, quote last")
        << "/a,b\"" << QByteArray() << int(ListFile::Unstorable::QuoteAndComma);
    // When several reasons apply, LineBreak is reported ahead of QuoteAndComma.
    QTest::newRow("quote, comma and line break")
        << "/a\"b,\nc/" << QByteArray() << int(ListFile::Unstorable::LineBreak);
    // Unquoted, the edge blank would be trimmed; quoted, the inner quote would end the field.
    QTest::newRow("quote and trailing blank")
        << "/a\"b/ " << QByteArray() << int(ListFile::Unstorable::QuoteAndBlanks);
    QTest::newRow("quote and leading tab")
        << "\t/a\"b/" << QByteArray() << int(ListFile::Unstorable::QuoteAndBlanks);
    // A leading quote would be read as the opening of a quoted field.
    QTest::newRow("begins with a quote")
        << "\"/a/" << QByteArray() << int(ListFile::Unstorable::LeadingQuote);
    QTest::newRow("quoted in full") << "\"/a/\"" << QByteArray() << int(ListFile::Unstorable::LeadingQuote);
    // One character past the bound is enough to be TooLong.
    QTest::newRow("too long") << atBound + u'x' << QByteArray() << int(ListFile::Unstorable::TooLong);
    // An unpaired surrogate has no encoding, so whyUnstorable gives CharacterSet.
    QTest::newRow("unpaired surrogate")
        << "/a" + QString(QChar(0xd800)) + "/" << QByteArray() << int(ListFile::Unstorable::CharacterSet);
}

// The line written for a destination, and what the next load reads from it: the destination itself, as
// one field on one line, so the slot after it keeps its own. A destination without such a line has none
// indeed: neither as it is nor quoted does it come back on one line.
void TestListFileFormat::lines()
{
    QFETCH(QString, destination);
    QFETCH(QByteArray, line);
    QFETCH(int, reason);
    const std::optional<QByteArray> made = ListFile::lineFor(destination);
    QCOMPARE(made.has_value(), !line.isNull());
    // lineBytesFor with a null second argument gives the same result as lineFor.
    QCOMPARE(ListFile::lineBytesFor(destination, nullptr), made);

    // When no line is made, both the raw local-8-bit bytes and a quoted form are tried, to show
    // that neither reads back.
    const QList<QByteArray> tried =
        made ? QList<QByteArray>{*made}
             : QList<QByteArray>{destination.toLocal8Bit(), '"' + destination.toLocal8Bit() + '"'};
    for (const QByteArray& bytes : tried) {
        TestDir dir;
        // The line next after it checks that the destination's field does not take in the
        // following line.
        const QString path = dir.createFile(QStringLiteral("mavelor.ini"), bytes + "\r\nnext\r\n");
        ListFile::FieldReader reader;
        QVERIFY(reader.open(path).ok());
        // One line each, or the file is no longer sixteen lines for anyone else who reads it.
        const bool oneLine = !bytes.contains('\n') && !bytes.contains('\r');
        const bool back = reader.readField() == destination && reader.readField() == QStringLiteral("next") &&
                          !reader.readField();
        // A made line must read back as one field on one line, and a destination with no line must
        // fail in every form tried.
        QCOMPARE(back && oneLine, made.has_value());
    }
    if (made)
        QCOMPARE(*made, line);
    else
        QCOMPARE(int(ListFile::whyUnstorable(destination)), reason);
}

QTEST_GUILESS_MAIN(TestListFileFormat)
#include "tst_listfileformat.moc"
