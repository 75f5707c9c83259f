// The preview's pictures: every file of a folder through the window's thumbnail loader (its two
// workers, the desktop's thumbnail cache), until the last picture is ready to show.
#include "BenchCommand.h"
#include "ThumbnailLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTextStream>

#include <sys/resource.h>

namespace {
// DIR CACHE: prints the milliseconds until every picture of DIR's files is made into a row's picture,
// with CACHE as $XDG_CACHE_HOME/thumbnails, the processor time spent (all threads: the wall time
// alone hides how much of it a loaded machine took away), and the peak resident memory.
int thumbs(const QStringList& args)
{
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: thumbs DIR CACHE\n";
        return 2;
    }
    const QDir dir(args.at(0));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    Thumbnails::Settings settings;
    settings.cacheRoot = args.at(1);
    QElapsedTimer clock;
    clock.start();
    ThumbnailLoader loader(settings, 2);
    int left = int(names.size());
    int made = 0;
    int cached = 0;
    QObject::connect(&loader, &ThumbnailLoader::ready, [&](int, const Thumbnails::Picture& picture) {
        // As the window shows it: a pixmap of the row's size.
        const QPixmap shown =
            QPixmap::fromImage(picture.image.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        made += picture.source == Thumbnails::Picture::Made ? 1 : 0;
        cached += picture.source == Thumbnails::Picture::Cached && !shown.isNull() ? 1 : 0;
        if (--left == 0)
            QCoreApplication::quit();
    });
    for (int i = 0; i < names.size(); ++i)
        loader.request(i, dir.filePath(names.at(i)));
    if (left > 0)
        QCoreApplication::exec();
    const qint64 ms = clock.elapsed();
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const auto msOf = [](const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    QTextStream(stdout) << "thumbs " << names.size() << " files " << ms << " ms, made " << made << ", cached "
                        << cached << ", peak rss " << usage.ru_maxrss / 1024 << " MB, cpu "
                        << msOf(usage.ru_utime) + msOf(usage.ru_stime) << " ms\n";
    return made + cached == names.size() ? 0 : 1;
}

BenchCommand thumbsCommand("thumbs",
                           "DIR CACHE (ms until every file of DIR has its picture, CACHE as the cache)",
                           thumbs, true);
} // namespace
