// The freedesktop.org Thumbnail Managing Standard, written by hand: Qt has no part of it, and the
// Debian libraries that do it belong to other desktops' stacks (libgnome-desktop's thumbnail factory
// brings GTK; KDE's KIO is Qt 5). What is followed, point by point, is said where it is done.
#include "Thumbnails.h"

#include "CameraRaw.h"
#include "NativeName.h"
#include "NoReplace.h"
#include "ThumbnailMedium.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MAVELOR_THUMBNAIL_SOFTWARE
#define MAVELOR_THUMBNAIL_SOFTWARE "mavelor"
#endif

namespace Thumbnails {
namespace {
constexpr Flavor Flavors[] = {Flavor::Normal, Flavor::Large, Flavor::XLarge, Flavor::XXLarge};

struct Stamp
{
    qint64 mtime = 0; // whole seconds, as Thumb::MTime holds them
    qint64 size = 0;
};

std::optional<Stamp> stampOf(const QString& fullName)
{
    struct stat st = {};
    if (::stat(NativeName::encode(fullName).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Stamp{qint64(st.st_mtim.tv_sec), qint64(st.st_size)};
}

// A regular file's bytes, read from its start as far as asked: the image readers then parse from
// memory rather than through a QFile's many small reads.
class FileBytes
{
public:
    explicit FileBytes(const QString& path)
        // O_NONBLOCK: a FIFO put in the file's place does not hold the worker.
        : m_fd(::open(NativeName::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
    {
        struct stat st = {};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode))
            m_size = st.st_size;
    }
    ~FileBytes()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // -1 when it is not a regular file that could be opened.
    qint64 size() const { return m_size; }
    // The first `end` bytes (fewer when the file ends sooner).
    QByteArray readTo(qint64 end)
    {
        end = std::min(end, m_size);
        qsizetype got = m_bytes.size();
        if (end > got) {
            m_bytes.resize(qsizetype(end));
            while (got < end) {
                const ssize_t n = ::read(m_fd, m_bytes.data() + got, size_t(end - got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += n;
            }
            m_bytes.truncate(got);
            // Cut short: there is no more to read.
            if (got < end)
                m_size = got;
        }
        return m_bytes;
    }

private:
    int m_fd;
    qint64 m_size = -1;
    QByteArray m_bytes;
};

// The whole file when it is a regular file of at most `limit` bytes; else empty.
QByteArray bytesOf(const QString& path, qint64 limit)
{
    FileBytes file(path);
    return file.size() > 0 && file.size() <= limit ? file.readTo(file.size()) : QByteArray();
}

QImage fitInto(QImage image, int pixels)
{
    if (image.width() > pixels || image.height() > pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A thumbnail file that belongs to this version of the file: its Thumb::MTime (and Thumb::Size and
// Thumb::URI, when it has them) match. `shared`: a shared repository's file may lack the keys, and
// then matches always (as the standard allows there alone).
QImage readIfValid(const QString& png, const QByteArray& uri, const Stamp& stamp, int pixels, bool shared)
{
    // The keys are read from the decoded image: QImageReader::text() splits keys at their colons.
    // A thumbnail is small: read whole, it is decoded from memory.
    QByteArray bytes = bytesOf(png, 16 << 20);
    if (bytes.isEmpty())
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const QString mtime = image.text(QStringLiteral("Thumb::MTime"));
    bool ok = false;
    if (mtime.isEmpty() ? !shared : (mtime.toLongLong(&ok) != stamp.mtime || !ok))
        return {};
    const QString size = image.text(QStringLiteral("Thumb::Size"));
    if (!size.isEmpty() && (size.toLongLong(&ok) != stamp.size || !ok))
        return {};
    const QString uriText = image.text(QStringLiteral("Thumb::URI"));
    if (!uriText.isEmpty() && uriText.toLatin1() != uri)
        return {};
    return fitInto(image, pixels);
}

// Folders of the cache are made private (0700), each one that is missing.
bool makeFolders(const QString& path)
{
    const QByteArray native = NativeName::encode(path);
    struct stat st = {};
    if (::stat(native.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makeFolders(parent))
        return false;
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

// Written to a temporary file in the target's folder (0600, as QTemporaryFile makes it) and renamed,
// so that a reader never sees half a thumbnail. A stale thumbnail at the name is replaced only by a
// complete, synced file.
bool store(const QString& folder, const QString& name, const QImage& image,
           const QList<std::pair<QString, QString>>& keys)
{
    if (!makeFolders(folder))
        return false;
    QTemporaryFile file(folder + QStringLiteral("/.mavelor-XXXXXX.png"));
    if (!file.open())
        return false;
    // Each key a tEXt chunk of its own (QImageWriter::setText would split the keys at their colons).
    QImage keyed = image;
    for (const auto& [key, value] : keys)
        keyed.setText(key, value);
    QImageWriter writer(&file, "png");
    // A picture of the normal size is stored without compression (48 KB at most): written five times
    // and read three times as fast, and reading the cache is what a preview waits for. Larger ones
    // would cost too much room uncompressed.
    if (std::max(image.width(), image.height()) <= pixels(Flavor::Normal))
        writer.setCompression(0);
    if (!writer.write(keyed) || !file.flush())
        return false;
    const QByteArray from = NativeName::encode(file.fileName());
    const QByteArray to = NativeName::encode(folder + QLatin1Char('/') + name);
    int error = renameNoReplace(from, to);
    if (error == EEXIST) {
        if (::fsync(file.handle()) != 0)
            return false;
        error = ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    if (error != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}

QImage transformed(const QImage& image, int orientation)
{
    // EXIF orientation: 2 and 4 mirror, 3 turns half, 5..8 turn a quarter (5 and 7 mirrored too).
    QTransform turn;
    switch (orientation) {
    case 3:
    case 4:
        turn.rotate(180);
        break;
    case 5:
    case 6:
        turn.rotate(90);
        break;
    case 7:
    case 8:
        turn.rotate(270);
        break;
    default:
        break;
    }
    QImage out = turn.isIdentity() ? image : image.transformed(turn);
    if (orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7)
        out = out.mirrored(true, false);
    return out;
}

// Decoded at the size shown: the JPEG decoder then skips most of the work (it scales in the DCT).
QImage decodeScaled(QImageReader& reader, int pixels)
{
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > pixels || size.height() > pixels))
        reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
    return fitInto(reader.read(), pixels);
}

// A JPEG's EXIF block (its TIFF bytes) and frame size, found among its markers before the first scan.
struct JpegHeads
{
    qsizetype exifAt = -1;
    qsizetype exifSize = 0;
    QSize frame;
};

JpegHeads jpegHeads(const QByteArray& jpeg)
{
    JpegHeads out;
    const auto* p = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype end = jpeg.size();
    qsizetype at = 2; // past SOI
    while (at + 4 <= end && p[at] == 0xff) {
        const uchar marker = p[at + 1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) { // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) // the scan begins, or the image ends
            break;
        const qsizetype length = (qsizetype(p[at + 2]) << 8) | p[at + 3];
        if (length < 2 || at + 2 + length > end)
            break;
        const qsizetype body = at + 4;
        const qsizetype bodySize = length - 2;
        if (marker == 0xe1 && out.exifAt < 0 && bodySize > 6 && std::memcmp(p + body, "Exif\0\0", 6) == 0) {
            out.exifAt = body + 6;
            out.exifSize = bodySize - 6;
        } else if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc &&
                   bodySize >= 5) {
            // SOFn: precision, height, width.
            out.frame = QSize((p[body + 3] << 8) | p[body + 4], (p[body + 1] << 8) | p[body + 2]);
        }
        at += 2 + length;
    }
    return out;
}

// Whether the thumbnail a camera left in the photo's EXIF may stand for the photo at `pixels`: big
// enough without enlarging it, of the photo's own shape (a camera's 4:3 thumbnail of a 3:2 photo has
// bars), and the photo still of the size the camera stated (a program that resized or cropped it may
// have left the camera's thumbnail behind).
bool exifThumbnailStands(QSize thumb, QSize frame, QSize stated, int pixels)
{
    if (thumb.isEmpty() || frame.isEmpty() || std::max(thumb.width(), thumb.height()) < pixels)
        return false;
    if (stated.isValid() && stated != frame)
        return false;
    // The same shape to within a pixel of the thumbnail.
    const qint64 cross = qint64(thumb.width()) * frame.height() - qint64(thumb.height()) * frame.width();
    return std::abs(cross) <= std::max(frame.width(), frame.height());
}

// The camera's EXIF thumbnail at `pixels`, upright, when it may stand for the photo; else null. Reading
// it skips decoding megabytes of the photo itself.
QImage fromExifThumbnail(const QByteArray& jpeg, int pixels)
{
    const JpegHeads heads = jpegHeads(jpeg);
    if (heads.exifAt < 0 || heads.frame.isEmpty())
        return {};
    const std::optional<EmbeddedPreview> thumb =
        exifThumbnail(jpeg.constData() + heads.exifAt, heads.exifSize);
    if (!thumb)
        return {};
    QBuffer buffer;
    buffer.setData(thumb->data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // Stored as the photo is: the photo's orientation turns it.
    reader.setAutoTransform(false);
    if (!exifThumbnailStands(reader.size(), heads.frame, thumb->stated, pixels))
        return {};
    const QImage image = reader.read();
    return image.isNull() ? image : transformed(fitInto(image, pixels), thumb->orientation);
}

// Photos larger than this are decoded from the file as it is read rather than from memory.
constexpr qint64 JpegInMemory = 64 << 20;
// Where a photo's EXIF block and frame header lie: its start, before the first scan.
constexpr qint64 JpegHead = 256 << 10;

QImage decode(const QString& fullName, const QString& mimeType, int pixels)
{
    if (isCameraRaw(fullName)) {
        const std::optional<EmbeddedPreview> preview = embeddedPreview(fullName, pixels);
        if (!preview)
            return {};
        QBuffer buffer;
        buffer.setData(preview->data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The RAW's own orientation rules; the embedded image rarely carries one.
        reader.setAutoTransform(false);
        return transformed(decodeScaled(reader, pixels), preview->orientation);
    }
    if (mimeType == QLatin1String("image/jpeg")) {
        FileBytes file(fullName);
        // The head first: a camera's EXIF thumbnail lies there, and may spare reading the rest.
        if (file.size() > 0 && file.size() <= JpegInMemory &&
            file.readTo(JpegHead).startsWith("\xff\xd8\xff")) {
            const QImage image = fromExifThumbnail(file.readTo(JpegHead), pixels);
            if (!image.isNull())
                return image;
            QBuffer buffer;
            buffer.setData(file.readTo(file.size()));
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "jpeg");
            // The picture stands as the camera meant it.
            reader.setAutoTransform(true);
            return decodeScaled(reader, pixels);
        }
    }
    // Any other picture (or a JPEG too large to hold) is read from the file, by its content where the
    // name misleads; upright as the camera meant it, like a JPEG above.
    QImageReader reader(fullName);
    reader.setAutoTransform(true);
    return decodeScaled(reader, pixels);
}

// Whatever Qt's image readers read, plugins included (qt6-image-formats-plugins: TIFF, WebP and more;
// HEIC as soon as a plugin for it is installed, which Debian 12 does not package for Qt 6).
bool readable(const QMimeType& type)
{
    static const QList<QByteArray> supported = QImageReader::supportedMimeTypes();
    if (supported.contains(type.name().toLatin1()))
        return true;
    for (const QString& parent : type.allAncestors()) {
        if (supported.contains(parent.toLatin1()))
            return true;
    }
    return false;
}

QByteArray md5Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}
} // namespace

int pixels(Flavor flavor)
{
    switch (flavor) {
    case Flavor::Normal:
        return 128;
    case Flavor::Large:
        return 256;
    case Flavor::XLarge:
        return 512;
    case Flavor::XXLarge:
        return 1024;
    }
    return 128;
}

QString folderName(Flavor flavor)
{
    switch (flavor) {
    case Flavor::Normal:
        return QStringLiteral("normal");
    case Flavor::Large:
        return QStringLiteral("large");
    case Flavor::XLarge:
        return QStringLiteral("x-large");
    case Flavor::XXLarge:
        return QStringLiteral("xx-large");
    }
    return QStringLiteral("normal");
}

QString Settings::defaultCacheRoot()
{
    // $XDG_CACHE_HOME when set and absolute, else ~/.cache (the XDG base directory rules).
    const QString home = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base =
        !home.isEmpty() && QDir::isAbsolutePath(home) ? home : QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails");
}

QString Settings::defaultFailFolder()
{
    return QStringLiteral(MAVELOR_THUMBNAIL_SOFTWARE);
}

QByteArray fileUri(const QString& fullName)
{
    // The path's bytes, with all but RFC 2396's unreserved characters and the path's own separators
    // percent-encoded (in capitals), as GLib writes file URIs: the MD5 must match the file managers'.
    const QByteArray path = NativeName::encode(QFileInfo(fullName).absoluteFilePath());
    return QByteArrayLiteral("file://") + path.toPercentEncoding("!$&'()*+,/:=@~");
}

QString cacheName(const QByteArray& uri)
{
    return QString::fromLatin1(md5Hex(uri)) + QStringLiteral(".png");
}

bool isCameraRaw(const QString& fullName)
{
    static const QStringList raw{QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("nef"),
                                 QStringLiteral("arw"), QStringLiteral("dng"), QStringLiteral("orf"),
                                 QStringLiteral("raf"), QStringLiteral("rw2")};
    return raw.contains(QFileInfo(fullName).suffix().toLower());
}

namespace {
// Any file's valid thumbnail, whoever made it (a file manager's of a PDF too), in a size at least the
// one shown; none when nothing is stored.
QImage cached(const QString& fullName, const QString& root, const Stamp& stamp, int want)
{
    // Files on removable media and network shares: the shared repository beside them first, which
    // we only read (.sh_thumbnails/<size>/<MD5 of the bare file name>.png, URI relative).
    if (onRemovableOrNetwork(fullName)) {
        const QFileInfo info(fullName);
        const QByteArray leaf = NativeName::encode(info.fileName());
        const QString sharedName = QString::fromLatin1(md5Hex(leaf)) + QStringLiteral(".png");
        for (const Flavor flavor : Flavors) {
            if (pixels(flavor) < want)
                continue;
            const QString png = info.path() + QStringLiteral("/.sh_thumbnails/") + folderName(flavor) +
                                QLatin1Char('/') + sharedName;
            QImage image = readIfValid(png, leaf.toPercentEncoding("!$&'()*+,:=@~"), stamp, want, true);
            if (!image.isNull())
                return image;
        }
    }
    // The personal cache: the folder of the size shown, then the larger ones (scaled down).
    const QByteArray uri = fileUri(fullName);
    const QString name = cacheName(uri);
    for (const Flavor flavor : Flavors) {
        if (pixels(flavor) < want)
            continue;
        QImage image = readIfValid(root + QLatin1Char('/') + folderName(flavor) + QLatin1Char('/') + name,
                                   uri, stamp, want, false);
        if (!image.isNull())
            return image;
    }
    return {};
}

// Decodes the picture into out and stores it in the cache, or the standard's failure entry for it.
void make(Picture& out, const QString& fullName, const Settings& settings, const Stamp& stamp,
          const std::atomic<bool>& stop)
{
    const QByteArray uri = fileUri(fullName);
    const QString name = cacheName(uri);
    const QString root = settings.cacheRoot;
    out.image = decode(fullName, out.mimeType, pixels(settings.flavor));
    // Files inside the cache itself are never thumbnailed into it.
    const bool inCache = QFileInfo(fullName).absoluteFilePath().startsWith(root + QLatin1Char('/'));
    const QList<std::pair<QString, QString>> keys{
        {QStringLiteral("Thumb::URI"), QString::fromLatin1(uri)},
        {QStringLiteral("Thumb::MTime"), QString::number(stamp.mtime)},
        {QStringLiteral("Thumb::Size"), QString::number(stamp.size)},
        {QStringLiteral("Thumb::Mimetype"), out.mimeType},
        {QStringLiteral("Software"), QStringLiteral(MAVELOR_THUMBNAIL_SOFTWARE)},
    };
    const bool keep = !inCache && !stop.load(std::memory_order_relaxed);
    if (out.image.isNull()) {
        out.source = Picture::Failed;
        // The standard's failure entry: a PNG of its own with the URI and MTime, under fail/<program>.
        if (keep) {
            QImage mark(1, 1, QImage::Format_ARGB32);
            mark.fill(Qt::transparent);
            store(root + QStringLiteral("/fail/") + settings.failFolder, name, mark, keys);
        }
        return;
    }
    out.source = Picture::Made;
    if (keep)
        store(root + QLatin1Char('/') + folderName(settings.flavor), name, out.image, keys);
}
} // namespace

Picture thumbnail(const QString& fullName, const Settings& settings, const std::atomic<bool>& stop)
{
    Picture out;
    static const QMimeDatabase mimes;
    // By the name alone first: enough for the icon of a file whose picture is cached.
    out.mimeType = mimes.mimeTypeForFile(fullName, QMimeDatabase::MatchExtension).name();
    const std::optional<Stamp> stamp = stampOf(fullName);
    if (!stamp || stop.load(std::memory_order_relaxed))
        return out;

    const int want = pixels(settings.flavor);
    out.image = cached(fullName, settings.cacheRoot, *stamp, want);
    if (!out.image.isNull()) {
        out.source = Picture::Cached;
        return out;
    }

    // None: made here if a reader is for its type (looked at by its content when the name says nothing).
    QMimeType type = mimes.mimeTypeForName(out.mimeType);
    if (type.isDefault())
        type = mimes.mimeTypeForFile(fullName);
    out.mimeType = type.name();
    if (!isCameraRaw(fullName) && !readable(type))
        return out;
    // A failure recorded for this very version of the file is not tried again.
    const QByteArray uri = fileUri(fullName);
    const QString failed = settings.cacheRoot + QStringLiteral("/fail/") + settings.failFolder +
                           QLatin1Char('/') + cacheName(uri);
    if (!readIfValid(failed, uri, *stamp, want, false).isNull()) {
        out.source = Picture::Failed;
        return out;
    }
    if (!stop.load(std::memory_order_relaxed))
        make(out, fullName, settings, *stamp, stop);
    return out;
}

} // namespace Thumbnails
