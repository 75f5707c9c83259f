// Names as bytes and as text: every name a folder gives leads back to its file, whatever its
// encoding, and the file list shows it.
#include "FolderScan.h"
#include "NativeName.h"
#include "TestDir.h"
#include "ui/FileList.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestNativeName : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void fileListShowsAnyName();
};

// Each row gives a name's raw bytes, the text decode must give for them, and the text display must
// give for that text. Valid UTF-8 decodes as usual. Each byte outside a valid sequence becomes the
// code unit 0xDC00 plus the byte, so encode can give back the exact bytes; display shows that unit
// as the Latin-1 letter of the same byte. For example, the lone 0xE9 in "caf\xe9.jpg" decodes to
// U+DCE9 and is shown as U+00E9.
void TestNativeName::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ASCII") << QByteArray("IMG_0001.jpg") << "IMG_0001.jpg"
                           << "IMG_0001.jpg";
    QTest::newRow("UTF-8 Japanese") << QByteArray("写真.jpg") << "写真.jpg"
                                    << "写真.jpg";
    QTest::newRow("UTF-8 outside the first plane")
        << QByteArray("\xf0\x9f\x98\x80.png") << QString::fromUtf8("\xf0\x9f\x98\x80.png")
        << QString::fromUtf8("\xf0\x9f\x98\x80.png");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.jpg") << QStringLiteral("caf\xdce9.jpg") << "café.jpg";
    // A sequence cut short at the end of the name is no letter, so each of its bytes is escaped on
    // its own rather than dropped.
    QTest::newRow("cut multibyte letter")
        << QByteArray("a.\xe5\x86") << QStringLiteral("a.\xdce5\xdc86") << QStringLiteral("a.\u00e5\u0086");
    QTest::newRow("lone continuation byte")
        << QByteArray("\x80x") << QStringLiteral("\xdc80x") << QStringLiteral("\u0080x");
    // These rows look like multibyte sequences but are not valid UTF-8, so every byte is escaped
    // separately and none turns into a code point.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\xdcc0\xdcaf")
                                    << QStringLiteral("\u00c0\u00af");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xa9") << QStringLiteral("\xdced\xdcb3\xdca9")
                                       << QStringLiteral("\u00ed\u00b3\u00a9");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                     << QStringLiteral("\xdcf4\xdc90\xdc80\xdc80")
                                     << QStringLiteral("\u00f4\u0090\u0080\u0080");
    // After an escaped byte, decoding picks up again, and the valid sequence that follows decodes
    // as a normal letter.
    QTest::newRow("valid after invalid")
        << QByteArray("\xff写") << QStringLiteral("\xdcff写") << QStringLiteral("\u00ff写");
}

void TestNativeName::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, shown);

    // decode and encode must be exact inverses on every row, whether or not the bytes are valid
    // UTF-8.
    QCOMPARE(NativeName::decode(bytes), text);
    QCOMPARE(NativeName::encode(text), bytes);
    QCOMPARE(NativeName::display(text), shown);
    // Where the bytes are UTF-8, the text is what Qt makes of them.
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
        QCOMPARE(text, QString::fromUtf8(bytes));
}

// Creates the entries with POSIX calls on byte paths, because the names are not valid UTF-8. Then
// checks that FileList lists both, shows readable text, and gives back names whose encoding is the
// bytes on disk.
void TestNativeName::fileListShowsAnyName()
{
    // A folder whose own name is Latin-1, holding a Latin-1 file and a UTF-8 one.
    TestDir dir;
    // The folder's own path is bytes as well: the test folder encoded, plus a Latin-1 name that
    // only decode can turn into text.
    const QByteArray folder = NativeName::encode(dir.path()) + "/d\xe9j\xe0";
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    for (const QByteArray& name : {QByteArray("r\xe9sum\xe9.txt"), QByteArray("写真.jpg")}) {
        const int fd =
            ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }

    FileList list;
    // FileList gets the decoded text; it must find the folder again through the escapes in that
    // text.
    QVERIFY(list.setPath(NativeName::decode(folder)));
    QCOMPARE(list.count(), 2);
    QStringList shown;
    QList<QByteArray> bytes;
    for (int i = 0; i < list.count(); ++i) {
        shown << list.model()->index(i, 0).data().toString();
        // nameAt is encoded back to bytes, so an escape that is lost or changed would show up as
        // different bytes here.
        bytes << NativeName::encode(list.nameAt(i));
    }
    // Both lists are sorted because the order FileList uses is not what this test checks.
    shown.sort();
    std::sort(bytes.begin(), bytes.end());
    QCOMPARE(shown, (QStringList{"résumé.txt", "写真.jpg"}));
    QCOMPARE(bytes, (QList<QByteArray>{"r\xe9sum\xe9.txt", "写真.jpg"}));

    // Each file is removed before rmdir, since rmdir fails on a folder that still holds entries.
    for (const QByteArray& name : {QByteArray("r\xe9sum\xe9.txt"), QByteArray("写真.jpg")})
        QCOMPARE(::unlink((folder + '/' + name).constData()), 0);
    QCOMPARE(::rmdir(folder.constData()), 0);
}

QTEST_MAIN(TestNativeName)
#include "tst_nativename.moc"
