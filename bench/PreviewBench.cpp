// The preview's search for files already in the destination, to set against reading the same bytes
// once (cat) and comparing them pair by pair (cmp); and the cache dropped from files for cold runs.
#include "BatchPreview.h"
#include "BenchCommand.h"
#include "FolderClick.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

namespace {
// SRC DST: every file of SRC selected into DST; prints the nanoseconds until every mark is known, and
// on stderr how many twins were found and how many bytes were read.
int preview(const QStringList& args)
{
    const std::optional<SlotClick> click = folderClick(QStringLiteral("preview"), args);
    if (!click)
        return 2;
    const BatchPlan plan = click->plan();
    QElapsedTimer clock;
    clock.start();
    int twins = 0;
    qint64 read = 0;
    qint64 toRead = 0;
    PreviewSink sink;
    sink.same = [&](int, const QString&) { ++twins; };
    sink.reading = [&](qint64 bytes) { read = bytes; };
    sink.measured = [&](qint64, qint64 bytes) { toRead = bytes; };
    const std::atomic<bool> stop{false};
    if (!examineBatch(plan, false, sink, stop))
        return 1;
    const qint64 elapsed = clock.nsecsElapsed();
    QTextStream(stdout) << elapsed << '\n';
    QTextStream(stderr) << twins << " twins, " << read << " of " << toRead << " bytes read\n";
    return 0;
}

// PATH...: the page cache of every file given, and of every file directly in every folder given, is
// dropped (the files are clean: nothing is written back).
int dropCache(const QStringList& args)
{
    QStringList files;
    for (const QString& path : args) {
        const QDir dir(path);
        if (!dir.exists()) {
            files << path;
            continue;
        }
        for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot))
            files << dir.filePath(name);
    }
    for (const QString& file : std::as_const(files)) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    return 0;
}

BenchCommand previewCommand("preview",
                            "SRC DST (prints ns until every mark of SRC's files into DST is known)", preview);
BenchCommand dropCacheCommand("dropcache",
                              "PATH... (drops the page cache of the files, or of a folder's files)",
                              dropCache);
} // namespace
