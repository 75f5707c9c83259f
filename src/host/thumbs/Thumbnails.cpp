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

#include <cerrno>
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
    QImageReader reader(png, "png");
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

QImage decode(const QString& fullName, int pixels)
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
    QImageReader reader(fullName);
    // The picture stands as the camera meant it.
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
    const QByteArray uri = fileUri(fullName);
    const QString name = cacheName(uri);
    const QString root = settings.cacheRoot;

    // Any file's valid thumbnail is shown, whoever made it (a file manager's of a PDF too).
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
            out.image = readIfValid(png, leaf.toPercentEncoding("!$&'()*+,:=@~"), *stamp, want, true);
            if (!out.image.isNull()) {
                out.source = Picture::Cached;
                return out;
            }
        }
    }
    // The personal cache: the folder of the size shown, then the larger ones (scaled down).
    for (const Flavor flavor : Flavors) {
        if (pixels(flavor) < want)
            continue;
        out.image = readIfValid(root + QLatin1Char('/') + folderName(flavor) + QLatin1Char('/') + name, uri,
                                *stamp, want, false);
        if (!out.image.isNull()) {
            out.source = Picture::Cached;
            return out;
        }
    }

    // None: made here if a reader is for its type (looked at by its content when the name says nothing).
    QMimeType type = mimes.mimeTypeForName(out.mimeType);
    if (type.isDefault())
        type = mimes.mimeTypeForFile(fullName);
    out.mimeType = type.name();
    const bool raw = isCameraRaw(fullName);
    if (!raw && !readable(type))
        return out;
    // A failure recorded for this very version of the file is not tried again.
    const QString failFolder = root + QStringLiteral("/fail/") + settings.failFolder;
    if (!readIfValid(failFolder + QLatin1Char('/') + name, uri, *stamp, want, false).isNull()) {
        out.source = Picture::Failed;
        return out;
    }
    if (stop.load(std::memory_order_relaxed))
        return out;

    out.image = decode(fullName, want);
    // Files inside the cache itself are never thumbnailed into it.
    const bool inCache = QFileInfo(fullName).absoluteFilePath().startsWith(root + QLatin1Char('/'));
    const QList<std::pair<QString, QString>> keys{
        {QStringLiteral("Thumb::URI"), QString::fromLatin1(uri)},
        {QStringLiteral("Thumb::MTime"), QString::number(stamp->mtime)},
        {QStringLiteral("Thumb::Size"), QString::number(stamp->size)},
        {QStringLiteral("Thumb::Mimetype"), out.mimeType},
        {QStringLiteral("Software"), QStringLiteral(MAVELOR_THUMBNAIL_SOFTWARE)},
    };
    if (out.image.isNull()) {
        out.source = Picture::Failed;
        // The standard's failure entry: a PNG of its own with the URI and MTime, under fail/<program>.
        if (!inCache && !stop.load(std::memory_order_relaxed)) {
            QImage mark(1, 1, QImage::Format_ARGB32);
            mark.fill(Qt::transparent);
            store(failFolder, name, mark, keys);
        }
        return out;
    }
    out.source = Picture::Made;
    if (!inCache && !stop.load(std::memory_order_relaxed))
        store(root + QLatin1Char('/') + folderName(settings.flavor), name, out.image, keys);
    return out;
}

} // namespace Thumbnails
