#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>

// Small pictures of files, shared with the desktop's file managers through the freedesktop.org
// Thumbnail Managing Standard: looked up in, and stored to, $XDG_CACHE_HOME/thumbnails.
namespace Thumbnails {

// The standard's sizes, by the folder that holds them.
enum class Flavor
{
    Normal,  // 128 pixels
    Large,   // 256
    XLarge,  // 512
    XXLarge, // 1024
};
int pixels(Flavor flavor);
QString folderName(Flavor flavor);

struct Settings
{
    // $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
    QString cacheRoot = defaultCacheRoot();
    Flavor flavor = Flavor::Normal;
    // This program's folder under fail/: "name-version", as the standard asks.
    QString failFolder = defaultFailFolder();

    static QString defaultCacheRoot();
    static QString defaultFailFolder();
};

// What became of one file.
struct Picture
{
    enum Source
    {
        Cached,     // a valid thumbnail was already there (made by anyone)
        Made,       // decoded now, and stored
        Failed,     // looks like a picture but cannot be read: recorded under fail/
        NotPicture, // no reader for its type
    };
    Source source = NotPicture;
    QImage image;     // empty unless Cached or Made; never larger than the flavor's pixels
    QString mimeType; // the file's type, for its icon when there is no picture
};

// The file's URI as the standard hashes it: file:// and the path's bytes percent-encoded.
QByteArray fileUri(const QString& fullName);
// <MD5 of the URI in hex>.png
QString cacheName(const QByteArray& uri);

// Camera RAW files, by name: these are shown by the preview their camera embedded.
bool isCameraRaw(const QString& fullName);

// The thumbnail of a file: from a cache when one is valid, else made (and stored). Safe to call from
// several threads at once. Returns an empty NotPicture when stopped before it had anything.
Picture thumbnail(const QString& fullName, const Settings& settings, const std::atomic<bool>& stop);

} // namespace Thumbnails
