// Thumbnails as the freedesktop.org Thumbnail Managing Standard shares them: what is read from the
// cache and when it is made anew, what is written there, pictures upright, camera RAW files by their
// embedded preview, failures recorded; and a loader that stops at once.
#include "TestDir.h"
#include "ThumbnailLoader.h"
#include "Thumbnails.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {
const QColor Red(220, 20, 20);
const QColor Blue(20, 20, 220);
const QColor Green(20, 200, 20);

// A picture whose left half is red and right half blue: its turn and mirror can be told apart.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixelColor(x, y, Red);
    return image;
}

QImage filled(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.write(image);
    return buffer.data();
}

void put16(QByteArray& out, int value)
{
    out.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, int(value & 0xffff));
    put16(out, int(value >> 16));
}

// A little-endian TIFF IFD, written by hand: entries (tag, type, count, value or offset) in tag order.
struct Entry
{
    int tag;
    int type; // 1 BYTE, 3 SHORT, 4 LONG
    quint32 count;
    quint32 value;
};

QByteArray ifd(const QList<Entry>& entries, quint32 next)
{
    QByteArray out;
    put16(out, int(entries.size()));
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.type == 3 && e.count == 1) {
            put16(out, int(e.value));
            put16(out, 0);
        } else {
            put32(out, e.value);
        }
    }
    put32(out, next);
    return out;
}

// A JPEG with an EXIF block that holds only the orientation (1..8).
QByteArray jpegWithOrientation(const QImage& image, int orientation)
{
    QByteArray tiff("II*\0", 4);
    put32(tiff, 8);
    tiff += ifd({{0x0112, 3, 1, quint32(orientation)}}, 0);
    QByteArray app1("\xff\xe1", 2);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    app1.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff));
    app1 += body;
    QByteArray jpeg = encoded(image, "jpg");
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A JPEG whose EXIF block holds the orientation, the photo's stated size (when valid) and, in IFD1,
// `thumb` as the camera's JPEG thumbnail.
QByteArray jpegWithExifThumbnail(const QImage& image, const QImage& thumb, int orientation, QSize stated)
{
    const QByteArray thumbJpeg = encoded(thumb, "jpg");
    const bool withSize = stated.isValid();
    const quint32 ifd0 = 8;
    const int ifd0Entries = withSize ? 2 : 1;
    const quint32 exifIfd = ifd0 + 2 + 12 * ifd0Entries + 4;
    const quint32 ifd1 = exifIfd + (withSize ? 2 + 12 * 2 + 4 : 0);
    const quint32 thumbAt = ifd1 + 2 + 12 * 3 + 4;
    QByteArray tiff("II*\0", 4);
    put32(tiff, ifd0);
    QList<Entry> entries{{0x0112, 3, 1, quint32(orientation)}};
    if (withSize)
        entries.push_back({0x8769, 4, 1, exifIfd});
    tiff += ifd(entries, ifd1);
    if (withSize)
        tiff += ifd({{0xa002, 4, 1, quint32(stated.width())}, {0xa003, 4, 1, quint32(stated.height())}}, 0);
    tiff += ifd({{0x0103, 3, 1, 6}, {0x0201, 4, 1, thumbAt}, {0x0202, 4, 1, quint32(thumbJpeg.size())}}, 0);
    tiff += thumbJpeg;
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    app1.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff));
    app1 += body;
    const QByteArray jpeg = encoded(image, "jpg");
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A small DNG: its raw image (uncompressed RGB, plain blue, 8 x 6, which a TIFF reader would decode)
// and, in IFD1, an embedded JPEG preview. `preview` empty: none embedded.
QByteArray dng(const QByteArray& preview, int orientation)
{
    const int width = 8, height = 6;
    QByteArray strip;
    for (int i = 0; i < width * height; ++i)
        strip.append(char(Blue.red())).append(char(Blue.green())).append(char(Blue.blue()));
    const int ifd0Entries = 13;
    const quint32 ifd0 = 8;
    const quint32 ifd1 = ifd0 + 2 + 12 * ifd0Entries + 4;
    const quint32 ifd1Size = preview.isEmpty() ? 0 : 2 + 12 * 2 + 4;
    const quint32 bits = ifd1 + ifd1Size;
    const quint32 stripAt = bits + 6;
    const quint32 previewAt = stripAt + quint32(strip.size());
    QByteArray out("II*\0", 4);
    put32(out, ifd0);
    out += ifd({{0x00fe, 4, 1, 0},
                {0x0100, 3, 1, width},
                {0x0101, 3, 1, height},
                {0x0102, 3, 3, bits},
                {0x0103, 3, 1, 1},
                {0x0106, 3, 1, 2},
                {0x0111, 4, 1, stripAt},
                {0x0112, 3, 1, quint32(orientation)},
                {0x0115, 3, 1, 3},
                {0x0116, 3, 1, height},
                {0x0117, 4, 1, quint32(strip.size())},
                {0x011c, 3, 1, 1},
                {0xc612, 1, 4, 0x00000401}},
               preview.isEmpty() ? 0 : ifd1);
    if (!preview.isEmpty())
        out += ifd({{0x0201, 4, 1, previewAt}, {0x0202, 4, 1, quint32(preview.size())}}, 0);
    put16(out, 8);
    put16(out, 8);
    put16(out, 8);
    out += strip;
    out += preview;
    return out;
}

// Which colour a point of the picture is nearest to.
QString colourAt(const QImage& image, double fx, double fy)
{
    const QColor c = image.pixelColor(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)));
    if (c.red() > 150 && c.blue() < 100 && c.green() < 100)
        return QStringLiteral("red");
    if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
        return QStringLiteral("blue");
    if (c.green() > 150 && c.red() < 100 && c.blue() < 100)
        return QStringLiteral("green");
    return c.name();
}

// The keys a cache file carries.
QMap<QString, QString> keysOf(const QString& png)
{
    const QImage image(png, "png");
    QMap<QString, QString> keys;
    for (const QString& key : image.textKeys())
        keys.insert(key, image.text(key));
    return keys;
}

int modeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

qint64 mtimeOf(const QString& path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_mtim.tv_sec);
}

void setMtime(const QString& path, qint64 seconds)
{
    const struct utimbuf times = {time_t(seconds), time_t(seconds)};
    ::utime(QFile::encodeName(path).constData(), &times);
}

QString md5Name(const QByteArray& uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

// A thumbnail as another program would have left it.
void writeCached(const QString& png, const QImage& image, const QMap<QString, QString>& keys)
{
    QDir().mkpath(QFileInfo(png).path());
    QImage keyed = image;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        keyed.setText(it.key(), it.value());
    QVERIFY(keyed.save(png, "png"));
}
} // namespace

class TestThumbnails : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void upright_data();
    void upright();
    void cameraRaw_data();
    void cameraRaw();
    void exifThumbnail_data();
    void exifThumbnail();
    void uri_data();
    void uri();
    void writesTheStandardsKeysAndModes();
    void cacheValidity_data();
    void cacheValidity();
    void failureRecorded();
    void notAPicture();
    void loaderStopsAtOnce();

private:
    Thumbnails::Settings settings() const;
    std::unique_ptr<TestDir> m_dir;
};

void TestThumbnails::init()
{
    m_dir = std::make_unique<TestDir>();
}

Thumbnails::Settings TestThumbnails::settings() const
{
    Thumbnails::Settings s;
    // A cache home that does not exist yet: the cache makes its own folders.
    s.cacheRoot = m_dir->filePath(QStringLiteral("cache/thumbnails"));
    s.failFolder = QStringLiteral("mavelor-test");
    return s;
}

void TestThumbnails::upright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    // The stored picture is red on its left, blue on its right: the colours at the two ends of the
    // shown picture's long side (left and right, or top and bottom).
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("1: as stored") << 1 << QSize(128, 64) << "red"
                                  << "blue";
    QTest::newRow("2: mirrored") << 2 << QSize(128, 64) << "blue"
                                 << "red";
    QTest::newRow("3: upside down") << 3 << QSize(128, 64) << "blue"
                                    << "red";
    QTest::newRow("6: turned a quarter right") << 6 << QSize(64, 128) << "red"
                                               << "blue";
    QTest::newRow("8: turned a quarter left") << 8 << QSize(64, 128) << "blue"
                                              << "red";
}

// A JPEG whose EXIF orientation turns it shows as the camera meant it.
void TestThumbnails::upright()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QString, start);
    QFETCH(QString, end);
    const QString file =
        m_dir->createFile(QStringLiteral("photo.jpg"), jpegWithOrientation(halves(400, 200), orientation));
    const Thumbnails::Picture picture = Thumbnails::thumbnail(file, settings(), std::atomic<bool>{false});
    QCOMPARE(picture.source, Thumbnails::Picture::Made);
    QCOMPARE(picture.image.size(), size);
    const bool wide = size.width() > size.height();
    QCOMPARE(colourAt(picture.image, wide ? 0.02 : 0.5, wide ? 0.5 : 0.02), start);
    QCOMPARE(colourAt(picture.image, wide ? 0.98 : 0.5, wide ? 0.5 : 0.98), end);
}

void TestThumbnails::cameraRaw_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size"); // empty: no picture
    QTest::newRow("preview, as stored") << true << 1 << QSize(128, 96);
    QTest::newRow("preview, turned by the RAW's orientation") << true << 6 << QSize(96, 128);
    QTest::newRow("no preview: the sensor data is not decoded") << false << 1 << QSize();
}

// A DNG shows the JPEG its camera embedded (red), never its raw image (blue).
void TestThumbnails::cameraRaw()
{
    QFETCH(bool, embedded);
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    const QByteArray preview = embedded ? encoded(filled(320, 240, Red), "jpg") : QByteArray();
    const QString file = m_dir->createFile(QStringLiteral("IMG_0001.DNG"), dng(preview, orientation));
    const Thumbnails::Picture picture = Thumbnails::thumbnail(file, settings(), std::atomic<bool>{false});
    if (size.isEmpty()) {
        QVERIFY(picture.image.isNull());
        QCOMPARE(picture.source, Thumbnails::Picture::Failed);
        return;
    }
    QCOMPARE(picture.image.size(), size);
    QCOMPARE(picture.source, Thumbnails::Picture::Made);
    QCOMPARE(colourAt(picture.image, 0.5, 0.5), QStringLiteral("red"));
}

void TestThumbnails::exifThumbnail_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QSize>("thumb");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("stated"); // invalid: EXIF states no size
    QTest::addColumn<bool>("used");
    QTest::addColumn<QSize>("size");
    QTest::newRow("160 x 120 of a 4:3 photo")
        << QSize(800, 600) << QSize(160, 120) << 1 << QSize(800, 600) << true << QSize(128, 96);
    QTest::newRow("no size stated") << QSize(800, 600) << QSize(160, 120) << 1 << QSize() << true
                                    << QSize(128, 96);
    QTest::newRow("turned by the photo's orientation")
        << QSize(800, 600) << QSize(160, 120) << 6 << QSize(800, 600) << true << QSize(96, 128);
    QTest::newRow("4:3 thumbnail of a 3:2 photo: bars")
        << QSize(900, 600) << QSize(160, 120) << 1 << QSize(900, 600) << false << QSize(128, 85);
    QTest::newRow("smaller than the size shown")
        << QSize(800, 600) << QSize(120, 90) << 1 << QSize(800, 600) << false << QSize(128, 96);
    QTest::newRow("photo resized since the camera")
        << QSize(800, 600) << QSize(160, 120) << 1 << QSize(4000, 3000) << false << QSize(128, 96);
}

// A camera's EXIF thumbnail (red on its left, blue on its right) stands for the photo (green) when it
// is of the photo's shape, big enough and current; the cache entry is made from it at the standard's
// size, upright.
void TestThumbnails::exifThumbnail()
{
    QFETCH(QSize, photo);
    QFETCH(QSize, thumb);
    QFETCH(int, orientation);
    QFETCH(QSize, stated);
    QFETCH(bool, used);
    QFETCH(QSize, size);
    const QString file =
        m_dir->createFile(QStringLiteral("IMG_0001.JPG"),
                          jpegWithExifThumbnail(filled(photo.width(), photo.height(), Green),
                                                halves(thumb.width(), thumb.height()), orientation, stated));
    const Thumbnails::Settings s = settings();
    const Thumbnails::Picture picture = Thumbnails::thumbnail(file, s, std::atomic<bool>{false});
    QCOMPARE(picture.source, Thumbnails::Picture::Made);
    QCOMPARE(picture.image.size(), size);
    const QString stored = s.cacheRoot + QStringLiteral("/normal/") + md5Name(Thumbnails::fileUri(file));
    const QImage cached(stored, "png");
    QCOMPARE(cached.size(), size);
    QCOMPARE(keysOf(stored).value(QStringLiteral("Thumb::MTime")), QString::number(mtimeOf(file)));
    for (const QImage& image : {picture.image, cached}) {
        if (!used) {
            QCOMPARE(colourAt(image, 0.5, 0.5), QStringLiteral("green"));
            continue;
        }
        // Turned a quarter right, the left (red) side is on top.
        const bool wide = size.width() > size.height();
        QCOMPARE(colourAt(image, wide ? 0.02 : 0.5, wide ? 0.5 : 0.02), QStringLiteral("red"));
        QCOMPARE(colourAt(image, wide ? 0.98 : 0.5, wide ? 0.5 : 0.98), QStringLiteral("blue"));
    }
}

void TestThumbnails::uri_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("encoded");
    // As GLib writes file URIs (and so as the file managers hash them).
    QTest::newRow("plain") << "IMG_0001.jpg"
                           << "IMG_0001.jpg";
    QTest::newRow("space, hash, semicolon, brackets") << "a b#;[1].jpg"
                                                      << "a%20b%23%3B%5B1%5D.jpg";
    QTest::newRow("kept as they are") << "x&=+,@!~'()$*:.jpg"
                                      << "x&=+,@!~'()$*:.jpg";
    QTest::newRow("Japanese, as UTF-8 bytes") << "写真.jpg"
                                              << "%E5%86%99%E7%9C%9F.jpg";
    QTest::newRow("a byte that is not UTF-8") << QString::fromUtf16(u"caf\xdce9.jpg") << "caf%E9.jpg";
}

void TestThumbnails::uri()
{
    QFETCH(QString, name);
    QFETCH(QString, encoded);
    const QString folder = m_dir->mkdir(QStringLiteral("photos"));
    QCOMPARE(Thumbnails::fileUri(folder + QLatin1Char('/') + name),
             QByteArray("file://") + QFile::encodeName(folder) + '/' + encoded.toUtf8());
}

void TestThumbnails::writesTheStandardsKeysAndModes()
{
    const QString file = m_dir->createFile(QStringLiteral("a photo.jpg"), encoded(halves(300, 200), "jpg"));
    const Thumbnails::Settings s = settings();
    const Thumbnails::Picture picture = Thumbnails::thumbnail(file, s, std::atomic<bool>{false});
    QCOMPARE(picture.source, Thumbnails::Picture::Made);
    QCOMPARE(picture.image.size(), QSize(128, 85));
    const QByteArray uri = QByteArray("file://") + QFile::encodeName(m_dir->path()) + "/a%20photo.jpg";
    const QString png = s.cacheRoot + QStringLiteral("/normal/") + md5Name(uri);
    QVERIFY2(QFileInfo::exists(png), qPrintable(png));
    const QMap<QString, QString> keys = keysOf(png);
    QCOMPARE(keys.value(QStringLiteral("Thumb::URI")), QString::fromLatin1(uri));
    QCOMPARE(keys.value(QStringLiteral("Thumb::MTime")), QString::number(mtimeOf(file)));
    QCOMPARE(keys.value(QStringLiteral("Thumb::Size")), QString::number(QFileInfo(file).size()));
    QCOMPARE(keys.value(QStringLiteral("Thumb::Mimetype")), QStringLiteral("image/jpeg"));
    QCOMPARE(QImage(png).size(), QSize(128, 85));
    QCOMPARE(modeOf(png), 0600);
    for (const QString& folder :
         {m_dir->filePath(QStringLiteral("cache")), s.cacheRoot, s.cacheRoot + QStringLiteral("/normal")})
        QCOMPARE(modeOf(folder), 0700);
    // Nothing else is left in the folder: the temporary file became the thumbnail.
    QCOMPARE(QDir(s.cacheRoot + QStringLiteral("/normal")).entryList(QDir::Files | QDir::Hidden),
             QStringList{md5Name(uri)});
}

void TestThumbnails::cacheValidity_data()
{
    QTest::addColumn<QString>("folder");  // where the other program left its (green) thumbnail
    QTest::addColumn<qint64>("mtimeOff"); // its Thumb::MTime against the file's
    QTest::addColumn<qint64>("sizeOff");  // its Thumb::Size against the file's; -1: no such key
    QTest::addColumn<bool>("ownUri");     // its Thumb::URI is this file's
    QTest::addColumn<bool>("used");       // shown as it is, or the file made again (red)
    QTest::newRow("valid, normal") << "normal" << qint64(0) << qint64(0) << true << true;
    QTest::newRow("valid without Thumb::Size") << "normal" << qint64(0) << qint64(-1) << true << true;
    QTest::newRow("valid, large (scaled down)") << "large" << qint64(0) << qint64(0) << true << true;
    QTest::newRow("stale Thumb::MTime") << "normal" << qint64(-60) << qint64(0) << true << false;
    QTest::newRow("Thumb::Size differs") << "normal" << qint64(0) << qint64(3) << true << false;
    QTest::newRow("another file's Thumb::URI") << "normal" << qint64(0) << qint64(0) << false << false;
}

void TestThumbnails::cacheValidity()
{
    QFETCH(QString, folder);
    QFETCH(qint64, mtimeOff);
    QFETCH(qint64, sizeOff);
    QFETCH(bool, ownUri);
    QFETCH(bool, used);
    const QString file = m_dir->createFile(QStringLiteral("a.jpg"), encoded(filled(400, 300, Red), "jpg"));
    const Thumbnails::Settings s = settings();
    const QByteArray uri = Thumbnails::fileUri(file);
    QMap<QString, QString> keys{{QStringLiteral("Thumb::URI"), QString::fromLatin1(ownUri ? uri : uri + "x")},
                                {QStringLiteral("Thumb::MTime"), QString::number(mtimeOf(file) + mtimeOff)}};
    if (sizeOff >= 0)
        keys.insert(QStringLiteral("Thumb::Size"), QString::number(QFileInfo(file).size() + sizeOff));
    const int pixels = folder == QLatin1String("large") ? 256 : 128;
    const QString png = s.cacheRoot + QLatin1Char('/') + folder + QLatin1Char('/') + md5Name(uri);
    writeCached(png, filled(pixels, pixels * 3 / 4, Green), keys);

    const Thumbnails::Picture picture = Thumbnails::thumbnail(file, s, std::atomic<bool>{false});
    QCOMPARE(picture.source, used ? Thumbnails::Picture::Cached : Thumbnails::Picture::Made);
    QCOMPARE(colourAt(picture.image, 0.5, 0.5), used ? QStringLiteral("green") : QStringLiteral("red"));
    QCOMPARE(picture.image.size(), QSize(128, 96));
    if (!used) {
        // The one made again stands in the normal folder, for this version of the file.
        const QString normal = s.cacheRoot + QStringLiteral("/normal/") + md5Name(uri);
        QCOMPARE(keysOf(normal).value(QStringLiteral("Thumb::MTime")), QString::number(mtimeOf(file)));
        QCOMPARE(colourAt(QImage(normal), 0.5, 0.5), QStringLiteral("red"));
    }
}

// A file that looks like a picture but cannot be decoded is recorded under fail/, and tried again
// once it changes.
void TestThumbnails::failureRecorded()
{
    const QString file = m_dir->createFile(QStringLiteral("broken.jpg"), "not a JPEG at all");
    const Thumbnails::Settings s = settings();
    const Thumbnails::Picture picture = Thumbnails::thumbnail(file, s, std::atomic<bool>{false});
    QCOMPARE(picture.source, Thumbnails::Picture::Failed);
    QVERIFY(picture.image.isNull());
    QCOMPARE(picture.mimeType, QStringLiteral("image/jpeg"));
    const QByteArray uri = Thumbnails::fileUri(file);
    const QString failed = s.cacheRoot + QStringLiteral("/fail/mavelor-test/") + md5Name(uri);
    QVERIFY2(QFileInfo::exists(failed), qPrintable(failed));
    QCOMPARE(keysOf(failed).value(QStringLiteral("Thumb::URI")), QString::fromLatin1(uri));
    QCOMPARE(keysOf(failed).value(QStringLiteral("Thumb::MTime")), QString::number(mtimeOf(file)));
    QCOMPARE(modeOf(failed), 0600);
    QCOMPARE(modeOf(s.cacheRoot + QStringLiteral("/fail")), 0700);
    QVERIFY(!QFileInfo::exists(s.cacheRoot + QStringLiteral("/normal/") + md5Name(uri)));

    // Mended: a new version of the file gets its picture.
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(encoded(filled(200, 100, Red), "jpg"));
    out.close();
    setMtime(file, mtimeOf(failed) + 10);
    QCOMPARE(Thumbnails::thumbnail(file, s, std::atomic<bool>{false}).source, Thumbnails::Picture::Made);
}

void TestThumbnails::notAPicture()
{
    const QString file = m_dir->createFile(QStringLiteral("notes.txt"), "plain words");
    const Thumbnails::Settings s = settings();
    const Thumbnails::Picture picture = Thumbnails::thumbnail(file, s, std::atomic<bool>{false});
    QCOMPARE(picture.source, Thumbnails::Picture::NotPicture);
    QCOMPARE(picture.mimeType, QStringLiteral("text/plain"));
    // Nothing is written for a file no reader is for.
    QVERIFY(!QFileInfo::exists(s.cacheRoot));
}

// Stopped while 2,000 thumbnails wait, the loader ends at once: only the pictures under way at that
// moment are finished.
void TestThumbnails::loaderStopsAtOnce()
{
    // One large JPEG under 2,000 names: each name is a file of its own to the cache.
    const QString first = m_dir->createFile(QStringLiteral("p0000.jpg"), encoded(halves(2400, 1800), "jpg"));
    QStringList files{first};
    for (int i = 1; i < 2000; ++i) {
        files << m_dir->filePath(QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        QCOMPARE(
            ::link(QFile::encodeName(first).constData(), QFile::encodeName(files.constLast()).constData()),
            0);
    }
    const Thumbnails::Settings s = settings();
    int made = 0;
    {
        ThumbnailLoader loader(s, 2);
        connect(&loader, &ThumbnailLoader::ready, this, [&made] { ++made; });
        for (int i = 0; i < files.size(); ++i)
            loader.request(i, files.at(i));
        QTRY_VERIFY(made >= 2);
        QElapsedTimer clock;
        clock.start();
        loader.stop();
        QCOMPARE(ThumbnailLoader::working(), 0);
        // The 2,000 would take many seconds; the stop waits for two at most.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
    const int stored = QDir(s.cacheRoot + QStringLiteral("/normal")).entryList(QDir::Files).size();
    QVERIFY2(stored < 100, qPrintable(QString::number(stored)));
    QTest::qWait(200);
    QCOMPARE(QDir(s.cacheRoot + QStringLiteral("/normal")).entryList(QDir::Files).size(), stored);
}

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
