// Finding a file with the same bytes in a destination folder.
#include "NativeName.h"
#include "SameContent.h"
#include "TestDir.h"

#include <QFile>
#include <QtTest>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A hash that makes every file alike: only the bytes can tell them apart.
std::optional<ContentHash> collidingHash(int fd, const std::atomic<bool>* stop,
                                         const std::function<void(qint64)>& bytes)
{
    // hashOpenFile still reads the whole descriptor, so a stop or a read failure still comes back
    // as nullopt; only a finished read gets the fixed pair.
    if (!hashOpenFile(fd, stop, bytes))
        return std::nullopt;
    // Every file gets the same pair, so equal hashes prove nothing and the finder has to compare
    // bytes to answer Found.
    return ContentHash{42, 42};
}
} // namespace

class TestSameContent : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void find_data();
    void find();
    void twinUnderANameNotUtf8();
    void eachFileHashedOnce();
    void unmatchedSizesAreNeverRead();
    void samplesBeforeWholeFiles();
    void stopEndsTheLook();
};

void TestSameContent::find_data()
{
    // dst holds name=content files; "link>target" makes a link, "sub/name=content" a file in a subfolder.
    QTest::addColumn<QStringList>("dst");
    QTest::addColumn<QByteArray>("source"); // content of the file asked about
    QTest::addColumn<bool>("sourceInDst");  // the source is dst/self.bin itself
    QTest::addColumn<bool>("colliding");    // every hash alike
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("name");

    const int none = int(SameContentFinder::Answer::None);
    const int found = int(SameContentFinder::Answer::Found);
    // 3 << 20 is 3,145,728 bytes; the decoy flips the low bit of the last byte only, so its size
    // and every earlier byte match the photo.
    const QByteArray photo = patterned(3 << 20, 'p');
    QByteArray decoy = photo;
    decoy[decoy.size() - 1] = char(decoy.back() ^ 1);
    // Hex doubles the length to over six million characters, well past the 64 that find() uses to
    // tell hex from plain text.
    const QString twin = QStringLiteral("twin.jpg=") + QString::fromLatin1(photo.toHex());
    const QString near = QStringLiteral("decoy.jpg=") + QString::fromLatin1(decoy.toHex());

    QTest::newRow("twin among others")
        << QStringList{near, twin} << photo << false << false << found << "twin.jpg";
    QTest::newRow("same size, last byte differs")
        << QStringList{near} << photo << false << false << none << "";
    QTest::newRow("colliding hash, decoy") << QStringList{near} << photo << false << true << none << "";
    QTest::newRow("colliding hash, twin")
        << QStringList{near, twin} << photo << false << true << found << "twin.jpg";
    // A 4-byte source against files of 3 and 6 bytes: no size matches.
    QTest::newRow("other sizes only")
        << QStringList{"a=abc", "b=abcdef"} << QByteArray("abcd") << false << false << none << "";
    // The source is dst/self.bin, and the finder must not answer with the asked file itself.
    QTest::newRow("itself is no twin")
        << QStringList{"other=xyz"} << QByteArray("abc") << true << false << none << "";
    QTest::newRow("itself and a twin")
        << QStringList{"copy=abc"} << QByteArray("abc") << true << false << found << "copy";
    // The link's target, outside, holds the source's own bytes (written in find()), yet the
    // expected answer is None.
    QTest::newRow("link to a twin elsewhere")
        << QStringList{"link>../outside"} << QByteArray("abc") << false << false << none << "";
    // The file in sub/ has the same bytes, but only files directly in dst are expected to be
    // found.
    QTest::newRow("twin in a subfolder")
        << QStringList{"sub/deep=abc"} << QByteArray("abc") << false << false << none << "";
    // Two zero-length files count as twins.
    QTest::newRow("empty files") << QStringList{"empty="} << QByteArray() << false << false << found
                                 << "empty";
}

void TestSameContent::find()
{
    QFETCH(QStringList, dst);
    QFETCH(QByteArray, source);
    QFETCH(bool, sourceInDst);
    QFETCH(bool, colliding);
    QFETCH(int, answer);
    QFETCH(QString, name);

    TestDir dir;
    const QString folder = dir.mkdir(QStringLiteral("dst"));
    // Gives the link row a target outside dst whose bytes equal the source.
    dir.createFile(QStringLiteral("outside"), source);
    for (const QString& entry : dst) {
        // Only an arrow after at least one character makes a link; the target text, such as
        // "../outside", is kept relative, so it resolves from dst.
        if (const int arrow = entry.indexOf(QLatin1Char('>')); arrow > 0) {
            QVERIFY(
                QFile::link(entry.mid(arrow + 1), dir.filePath(QStringLiteral("dst/") + entry.left(arrow))));
            continue;
        }
        const int eq = entry.indexOf(QLatin1Char('='));
        const QString value = entry.mid(eq + 1);
        // Long contents are written in hex to keep the table short.
        const QByteArray bytes = value.size() > 64 ? QByteArray::fromHex(value.toLatin1()) : value.toUtf8();
        dir.createFile(QStringLiteral("dst/") + entry.left(eq), bytes);
    }
    const QString asked = sourceInDst ? dir.createFile(QStringLiteral("dst/self.bin"), source)
                                      : dir.createFile(QStringLiteral("src/file.bin"), source);

    // The colliding function is used only where the row asks; other rows hash for real.
    SameContentFinder finder(folder,
                             colliding ? FileHashFunction(collidingHash) : FileHashFunction(hashOpenFile));
    // The folder is listed by scan() before any find().
    QVERIFY(finder.scan());
    QString twinName;
    QCOMPARE(int(finder.find(asked, nullptr, &twinName)), answer);
    QCOMPARE(twinName, name);
}

void TestSameContent::twinUnderANameNotUtf8()
{
    // A file from an old archive, "café.jpg" with its é in Latin-1: found and named by its own bytes.
    TestDir dir;
    const QString folder = dir.mkdir(QStringLiteral("dst"));
    const QByteArray raw = NativeName::encode(folder) + "/caf\xe9.jpg";
    // The name is passed as raw bytes to POSIX open, so the 0xe9 byte reaches the disk without
    // going through a QString; O_EXCL makes the call fail if the name already exists.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const bool written = ::write(fd, "photo", 5) == 5;
    // close runs even when the write came up short, and the test needs both to succeed.
    QVERIFY(::close(fd) == 0 && written);
    const QString asked = dir.createFile(QStringLiteral("src/a.jpg"), "photo");

    SameContentFinder finder(folder, hashOpenFile);
    QVERIFY(finder.scan());
    QString twinName;
    // The answer is kept and the file unlinked before the checks, because a failing QCOMPARE
    // returns from the test and would skip the unlink.
    const auto answer = finder.find(asked, nullptr, &twinName);
    ::unlink(raw.constData());
    QCOMPARE(int(answer), int(SameContentFinder::Answer::Found));
    // The name handed back must encode back to the very bytes on disk, including the lone 0xe9.
    QCOMPARE(NativeName::encode(twinName), QByteArray("caf\xe9.jpg"));
}

void TestSameContent::eachFileHashedOnce()
{
    TestDir dir;
    const QString folder = dir.mkdir(QStringLiteral("dst"));
    // x, y and z are 100 bytes each, the same size as both sources, so a size check alone rules
    // none of them out.
    for (const char* name : {"x", "y", "z"})
        dir.createFile(QStringLiteral("dst/") + QLatin1String(name), QByteArray(name).repeated(100));
    const QString first = dir.createFile(QStringLiteral("src/1"), QByteArray("q").repeated(100));
    const QString second = dir.createFile(QStringLiteral("src/2"), QByteArray("y").repeated(100));

    // Keyed by device and inode, so a file counts once, whichever descriptor the finder opened it
    // through.
    std::map<std::pair<dev_t, ino_t>, int> hashed;
    const FileHashFunction counting = [&](int fd, const std::atomic<bool>* stop,
                                          const std::function<void(qint64)>& bytes) {
        struct stat st;
        ::fstat(fd, &st);
        ++hashed[std::make_pair(st.st_dev, st.st_ino)];
        return hashOpenFile(fd, stop, bytes);
    };
    SameContentFinder finder(folder, counting);
    QVERIFY(finder.scan());
    QString name;
    QCOMPARE(finder.find(first, nullptr, &name), SameContentFinder::Answer::None);
    QCOMPARE(finder.find(second, nullptr, &name), SameContentFinder::Answer::Found);
    QCOMPARE(name, QStringLiteral("y"));
    // Asking again reads only what the bytes must confirm.
    QCOMPARE(finder.find(second, nullptr, &name), SameContentFinder::Answer::Found);
    // Five files in all: x, y, z, src/1 and src/2, and each entry must be 1, the second ask of
    // src/2 included.
    QCOMPARE(hashed.size(), size_t(5));
    for (const auto& [file, times] : hashed)
        QCOMPARE(times, 1);
}

void TestSameContent::unmatchedSizesAreNeverRead()
{
    TestDir dir;
    const QString folder = dir.mkdir(QStringLiteral("dst"));
    dir.createFile(QStringLiteral("dst/big"), QByteArray(5000, 'b'));
    const QString asked = dir.createFile(QStringLiteral("src/small"), QByteArray(4000, 'b'));
    SameContentFinder finder(folder);
    QVERIFY(finder.scan());
    // No file in dst has 4000 bytes.
    QVERIFY(!finder.sizeMatches(4000));
    QCOMPARE(finder.bytesToRead({4000}), 0);
    // With two 5000-byte sizes against the one 5000-byte file in dst, the expected figure is 3 ×
    // 5000 = 15,000.
    QCOMPARE(finder.bytesToRead({5000, 5000}), 3 * 5000);
    QCOMPARE(finder.find(asked, nullptr, nullptr), SameContentFinder::Answer::None);
    // The size mismatch answers None without a single byte read.
    QCOMPARE(finder.bytesRead(), 0);
}

void TestSameContent::samplesBeforeWholeFiles()
{
    // A camera's folder: many photos of one size, which differ from their first bytes on. Only the
    // decoy (one byte changed in the middle) and the twin are read beyond their first and last 64 KiB.
    TestDir dir;
    const QString folder = dir.mkdir(QStringLiteral("dst"));
    constexpr qint64 Size = 1 << 20;
    // Each of the 40 others is patterned from its own letter, 'A' + i, so every one differs from
    // the photo from its first bytes on.
    constexpr int Others = 40;
    const QByteArray photo = patterned(Size, 'p');
    for (int i = 0; i < Others; ++i)
        dir.createFile(QStringLiteral("dst/other%1").arg(i), patterned(Size, char('A' + i)));
    QByteArray decoy = photo;
    // Offset 524,288 is in the middle, outside both the first and last 64 KiB, so the decoy's
    // samples agree with the photo's.
    decoy[Size / 2] = char(decoy[Size / 2] ^ 1);
    dir.createFile(QStringLiteral("dst/decoy"), decoy);
    dir.createFile(QStringLiteral("dst/twin"), photo);
    // lone has the same size as every file in dst but its own pattern, so only samples are needed
    // to rule it out.
    const QString lone = dir.createFile(QStringLiteral("src/lone"), patterned(Size, 'z'));
    const QString asked = dir.createFile(QStringLiteral("src/photo"), photo);

    SameContentFinder finder(folder);
    QVERIFY(finder.scan());
    QString name;
    QCOMPARE(finder.find(lone, nullptr, &name), SameContentFinder::Answer::None);
    QCOMPARE(finder.find(asked, nullptr, &name), SameContentFinder::Answer::Found);
    QCOMPARE(name, QStringLiteral("twin"));
    // Every sample, the three that agree hashed whole, and the twin compared with the source.
    const qint64 sample = 128 << 10;
    QVERIFY2(finder.bytesRead() <= (Others + 4) * sample + 3 * Size + 2 * Size,
             qPrintable(QString::number(finder.bytesRead())));
}

void TestSameContent::stopEndsTheLook()
{
    TestDir dir;
    const QString folder = dir.mkdir(QStringLiteral("dst"));
    // 4 MiB, 4,194,304 bytes, so the read takes more than one piece.
    const QByteArray bytes = patterned(4 << 20, 's');
    dir.createFile(QStringLiteral("dst/twin"), bytes);
    const QString asked = dir.createFile(QStringLiteral("src/file"), bytes);
    std::atomic<bool> stop{false};
    // The stop arrives after the first piece: the rest of the file is not read.
    const FileHashFunction stopping = [&](int fd, const std::atomic<bool>* flag,
                                          const std::function<void(qint64)>& count) {
        // The progress callback passes each count on, then raises stop; hashOpenFile sees it
        // through the flag that find() was given, which is &stop.
        return hashOpenFile(fd, flag, [&](qint64 n) {
            count(n);
            stop = true;
        });
    };
    SameContentFinder finder(folder, stopping);
    QVERIFY(finder.scan());
    // The raised stop is reported as Stopped, not as None.
    QCOMPARE(finder.find(asked, &stop, nullptr), SameContentFinder::Answer::Stopped);
    // Fewer bytes read than one copy of the file.
    QVERIFY(finder.bytesRead() < bytes.size());
}

QTEST_GUILESS_MAIN(TestSameContent)
#include "tst_samecontent.moc"
