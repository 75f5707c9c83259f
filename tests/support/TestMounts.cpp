/*
 * Mounts a size-limited tmpfs, or a FAT image made by mkfs.vfat and mounted through fusefat, for
 * as long as the object lives, and fills a file system until ENOSPC. A failed mount keeps its
 * failure text instead of throwing, and ok() is true only while that text is empty. Medium makes
 * the mount point first, picks the mount by its kind, and sets folder only when nothing failed.
 */
#include "TestMounts.h"

#include "TestDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

Tmpfs::Tmpfs(const QString& point, int kib) : m_point(QFile::encodeName(point))
{
    // The size is in KiB: the 64 * 1024 that Medium passes gives size=65536k, a 64 MiB tmpfs.
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    if (::mount("tmpfs", m_point.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        m_error = qt_error_string(errno);
}

Tmpfs::~Tmpfs()
{
    // A failed mount has nothing to undo; MNT_DETACH unmounts even while files on the mount are
    // still open.
    if (m_error.isEmpty())
        ::umount2(m_point.constData(), MNT_DETACH);
}

Medium::Medium(const TestDir& dir, const QString& kind, const QString& name)
{
    const QString point = QDir(dir.path()).filePath(name);
    // The mount point must exist before either mount; for "disk" or any other kind, this folder is
    // the medium itself.
    QDir().mkpath(point);
    if (kind == QLatin1String("tmpfs")) {
        tmpfs = std::make_unique<Tmpfs>(point, 64 * 1024);
        if (!tmpfs->ok())
            why = QStringLiteral("cannot mount a tmpfs: ") + tmpfs->error();
    } else if (kind == QLatin1String("fat")) {
        fat = std::make_unique<FatMount>(point + QStringLiteral(".img"), point);
        if (!fat->ok())
            why = QStringLiteral("no FAT medium through FUSE: ") + fat->error();
    }
    // On failure folder stays empty, and the unique pointers keep the mount for as long as the
    // Medium lives.
    if (why.isEmpty())
        folder = point;
}

unsigned long long deviceOfPath(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

namespace {
QString findTool(const QString& name)
{
    // mkfs.vfat lives in sbin, which a user's PATH may lack.
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Merged channels put stderr into the failure text. A program that does not start, runs past
    // 30 s, crashes or exits non-zero gives a message; success gives an empty text.
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
    return QString();
}
} // namespace

// Each step stops at the first failure and leaves its text in m_error: the tools, /dev/fuse, the
// image, mkfs.vfat, then fusefat.
FatMount::FatMount(const QString& image, const QString& point, int mib, int clusterKib)
    : m_point(QFile::encodeName(point))
{
    const QString mkfs = findTool(QStringLiteral("mkfs.vfat"));
    const QString fusefat = findTool(QStringLiteral("fusefat"));
    if (mkfs.isEmpty() || fusefat.isEmpty()) {
        m_error = QStringLiteral("mkfs.vfat (dosfstools) or fusefat is not installed");
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_error = QStringLiteral("FUSE is not available: /dev/fuse: ") + qt_error_string(errno);
        return;
    }
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(mib) * 1024 * 1024)) {
        m_error = QStringLiteral("cannot make the image: ") + file.errorString();
        return;
    }
    file.close();
    QStringList options;
    // With 512-byte sectors, the sectors per cluster are clusterKib * 2, so 4 KiB clusters give -s
    // 8.
    if (clusterKib > 0)
        options << QStringLiteral("-S") << QStringLiteral("512") << QStringLiteral("-s")
                << QString::number(clusterKib * 2);
    m_error = run(mkfs, options << image);
    if (!m_error.isEmpty())
        return;
    const unsigned long long before = deviceOfPath(point);
    m_error = run(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, point});
    if (!m_error.isEmpty())
        return;
    // This is set before the wait, so the destructor unmounts even when the wait times out; the
    // wait lasts at most 100 × 20 ms, about 2 s.
    m_mounted = true;
    // The mount appears when the FUSE daemon has answered.
    for (int i = 0; i < 100 && deviceOfPath(point) == before; ++i)
        QThread::msleep(20);
    if (deviceOfPath(point) == before)
        m_error = QStringLiteral("fusefat did not mount the image");
}

// Only a mount this object made is undone: a plain unmount first, then a detached one if that
// fails, as on a busy point.
FatMount::~FatMount()
{
    if (!m_mounted)
        return;
    // The daemon writes the image and ends when unmounted.
    if (::umount2(m_point.constData(), 0) != 0)
        ::umount2(m_point.constData(), MNT_DETACH);
}

QString fillFileSystem(const QString& folder, const QString& name)
{
    const QByteArray path = QFile::encodeName(folder + u'/' + name);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return qt_error_string(errno);
    const QByteArray block(4096, 'f');
    int error = 0;
    // Blocks first, then single bytes for what a partly used block still holds.
    for (qsizetype size : {block.size(), qsizetype(1)}) {
        for (;;) {
            // Each pass writes until write fails or returns 0. Only ENOSPC moves on to the 1-byte
            // pass.
            const ssize_t written = ::write(fd, block.constData(), size);
            if (written <= 0) {
                error = written < 0 ? errno : 0;
                break;
            }
        }
        if (error != ENOSPC)
            break;
    }
    ::close(fd);
    // Any other ending gives a message, including a write that returned 0 and left error at 0.
    return error == ENOSPC ? QString()
                           : QStringLiteral("filling did not end in ENOSPC: ") + qt_error_string(error);
}
