/*
 * Tests TextFileReader on files written into a fresh TestDir. lines() reads every line under an
 * 8-byte bound through readAllLines and compares a text form of each line. rows() reads with
 * readRows under bounds of rows, bytes read and row width, and checks how far into the file the
 * reader got. openFails() opens paths that cannot be read, then checks the failure Result and that
 * the reader afterwards acts as closed and empty. Each data function feeds its test by row, and
 * the QFETCH names must match the addColumn names.
 */
#include "TestDir.h"
#include "TextFile.h"

#include <QtTest>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Each line read as "bytes|end|cut", the line end written as \r and \n.
QStringList readAllLines(const QString& path, qsizetype maxBytes)
{
    TextFileReader reader;
    // A failed open gives a single marker entry, so a row expecting lines fails with a readable
    // difference instead of an empty list.
    if (!reader.open(path).ok())
        return {QStringLiteral("<not opened>")};
    QStringList lines;
    while (!reader.atEnd()) {
        const std::optional<TextLine> line = reader.readLine(maxBytes);
        // The loop has already stopped at end of file, so an empty optional here can only be a
        // read failure; the lines read so far are kept in front of the marker.
        if (!line)
            return lines + QStringList{QStringLiteral("<read failed before the end>")};
        // Line ends are made visible so expected strings can hold them. A cut line has an empty
        // end even when a CR LF followed its dropped part, as "123456789\r\n" gives
        // "12345678||cut".
        const QString end = QString::fromLatin1(line->end)
                                .replace(u'\r', QLatin1String("\\r"))
                                .replace(u'\n', QLatin1String("\\n"));
        lines.push_back(line->text() + u'|' + end + (line->cut ? QStringLiteral("|cut") : QString()));
    }
    // Once atEnd() is true, one more readLine must give nothing; a value here would be an extra
    // line after the end.
    if (reader.readLine(maxBytes))
        return lines + QStringList{QStringLiteral("<read past the end>")};
    return lines;
}
} // namespace

class TestTextFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lines_data();
    void lines();
    void rows_data();
    void rows();
    void openFails_data();
    void openFails();
};

void TestTextFile::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("three lines, last without line end")
        << QByteArray("one\r\ntwo\r\nthree") << QStringList{"one|\\r\\n", "two|\\r\\n", "three|"};
    QTest::newRow("LF line ends") << QByteArray("one\ntwo\n") << QStringList{"one|\\n", "two|\\n"};
    QTest::newRow("empty lines kept")
        << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a|\\r\\n", "|\\r\\n", "b|\\r\\n"};
    QTest::newRow("commas, quotes and blanks untouched")
        << QByteArray(" \"a\", b \n") << QStringList{" \"a\", b |\\n"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("NUL bytes") << QByteArray("a\0b\r\n", 5)
                               << QStringList{QString::fromLatin1("a\0b|\\r\\n", 8)};
    // A CR not followed by LF is text, so "a\rb\nc\r" splits only at the LF, and the final lone CR
    // stays in a last line that has no end.
    QTest::newRow("lone CR stays in the line") << QByteArray("a\rb\nc\r") << QStringList{"a\rb|\\n", "c\r|"};
    QTest::newRow("utf-8 text") << QStringLiteral("説明\r\n").toUtf8() << QStringList{"説明|\\r\\n"};

    // A longer line keeps its first 8 bytes; the rest is read past and the next line follows.
    QTest::newRow("line at the bound") << QByteArray("12345678\r\nz") << QStringList{"12345678|\\r\\n", "z|"};
    QTest::newRow("line at the bound, LF") << QByteArray("12345678\nz") << QStringList{"12345678|\\n", "z|"};
    QTest::newRow("one byte past the bound")
        << QByteArray("123456789\r\nz") << QStringList{"12345678||cut", "z|"};
    QTest::newRow("one byte past the bound, LF")
        << QByteArray("123456789\nz") << QStringList{"12345678||cut", "z|"};
    QTest::newRow("CR at the bound") << QByteArray("12345678\r\r\nz") << QStringList{"12345678||cut", "z|"};
    QTest::newRow("many pieces past the bound")
        << QByteArray(1000, 'l') + "\r\nz" << QStringList{"llllllll||cut", "z|"};
    QTest::newRow("last line past the bound")
        << QByteArray("a\n123456789") << QStringList{"a|\\n", "12345678||cut"};
    // Reading past a cut line must reach the LF a megabyte further on, so the next line still
    // starts at "b".
    QTest::newRow("line of a megabyte") << QByteArray(1 << 20, ',') + "\nb\n"
                                        << QStringList{",,,,,,,,||cut", "b|\\n"};
}

void TestTextFile::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    TestDir dir;
    // Each row's bytes go into f.txt in a new directory and are read with an 8-byte bound per
    // line.
    QCOMPARE(readAllLines(dir.createFile(QStringLiteral("f.txt"), bytes), 8), expected);
}

void TestTextFile::rows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("cut");

    // Bounds: 4 rows, 40 bytes read, 8 bytes a row.
    QTest::newRow("within the bounds")
        << QByteArray("a\r\nb\r\n\r\nc") << QStringList{"a", "b", "", "c"} << false;
    QTest::newRow("empty file") << QByteArray() << QStringList{} << false;
    // Exactly 4 rows end at the end of the file, so nothing is left and cut stays false; a fifth
    // row makes it true.
    QTest::newRow("rows up to the bound")
        << QByteArray("1\n2\n3\n4\n") << QStringList{"1", "2", "3", "4"} << false;
    QTest::newRow("rows past the bound")
        << QByteArray("1\n2\n3\n4\n5\n") << QStringList{"1", "2", "3", "4"} << true;
    // Rows cut at 8 bytes do not set TextRows::cut; that flag only says the file was not read to
    // its end.
    QTest::newRow("long rows cut") << QByteArray("123456789\nabcdefghijk\r\nz")
                                   << QStringList{"12345678", "abcdefgh", "z"} << false;
    // Rows of 18 bytes with their CR LF: no row is begun once 40 bytes have been read.
    QTest::newRow("byte bound") << QByteArray("0123456789abcdef\r\n").repeated(4)
                                << QStringList(3, QStringLiteral("01234567")) << true;
    // 4 rows of 10 bytes end at byte 40, so both bounds are met exactly at the end of the file:
    // cut is false and bytesRead is 40.
    QTest::newRow("bounds reached at the end")
        << QByteArray("abcdefgh\r\n").repeated(4) << QStringList(4, QStringLiteral("abcdefgh")) << false;
    // Reading past a long line stops at the byte bound too: a huge line is not read to its end.
    QTest::newRow("long line at the byte bound") << QByteArray("0123456789abcdef\r\n").repeated(3)
                                                 << QStringList(3, QStringLiteral("01234567")) << true;
    // Reading past the long first line stops at the byte bound, so "never" is not reached and only
    // one row comes back.
    QTest::newRow("long line past the byte bound")
        << QByteArray(1000, 'x') + "\nnever" << QStringList{"xxxxxxxx"} << true;
    QTest::newRow("long last line past the byte bound")
        << QByteArray(1000, 'x') << QStringList{"xxxxxxxx"} << true;
}

void TestTextFile::rows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(bool, cut);
    TestDir dir;
    TextFileReader reader;
    QVERIFY(reader.open(dir.createFile(QStringLiteral("readme.txt"), bytes)).ok());
    const TextRows text = reader.readRows({4, 40, 8});
    QVERIFY(text.result.ok());
    QCOMPARE(text.rows, expected);
    QCOMPARE(text.cut, cut);
    // cut must mean bytes were left unread, and no cut must mean every byte was read, so a stop at
    // the byte bound shows in bytesRead too.
    if (cut)
        QVERIFY(reader.bytesRead() < bytes.size());
    else
        QCOMPARE(reader.bytesRead(), bytes.size());
}

void TestTextFile::openFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    // "missing" names f.txt in the directory but never creates it.
    QTest::newRow("missing file") << "missing" << ENOENT;
    QTest::newRow("empty name") << "empty name" << ENOENT;
    QTest::newRow("a folder") << "folder" << EISDIR;
    QTest::newRow("inside a file") << "inside a file" << ENOTDIR;
#ifdef Q_OS_UNIX
    // The reader is expected to refuse a FIFO with EINVAL rather than block on it.
    QTest::newRow("named pipe") << "named pipe" << EINVAL;
    QTest::newRow("no read permission") << "no read permission" << EACCES;
#endif
}

void TestTextFile::openFails()
{
    QFETCH(QString, kind);
    QFETCH(int, error);
    TestDir dir;
    QString path = dir.filePath(QStringLiteral("f.txt"));
    // Each kind turns the f.txt path into a different target that cannot be read.
    if (kind == QLatin1String("empty name"))
        path.clear();
    else if (kind == QLatin1String("folder"))
        dir.mkdir(QStringLiteral("f.txt"));
    else if (kind == QLatin1String("inside a file"))
        path = dir.createFile(QStringLiteral("plain"), "x") + QStringLiteral("/f.txt");
#ifdef Q_OS_UNIX
    // Opening a pipe for reading would wait for a writer for ever.
    if (kind == QLatin1String("named pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (kind == QLatin1String("no read permission")) {
        dir.createFile(QStringLiteral("f.txt"), "secret\r\n");
        // Leaving only owner write removes read permission. A user who can still read the file
        // makes the case meaningless, hence the skip below.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        if (::access(QFile::encodeName(path).constData(), R_OK) == 0)
            QSKIP("this user reads files regardless of permissions");
    }
#endif
    TextFileReader reader;
    // The failure keeps the errno and the path that was asked for, even when that path is empty.
    const Result opened = reader.open(path);
    QCOMPARE(opened.fault, Fault::System);
    QCOMPARE(opened.error, error);
    QCOMPARE(opened.path, path);
    // After a failed open the reader acts as closed: it is at its end, gives no line, and readRows
    // gives no rows and no cut.
    QVERIFY(!reader.isOpen());
    QVERIFY(reader.atEnd());
    QVERIFY(!reader.readLine(8));
    const TextRows text = reader.readRows({4, 40, 8});
    QVERIFY(text.rows.isEmpty());
    QVERIFY(!text.cut);
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
