#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class TestDir;

// File systems mounted for one test and unmounted when it ends. Mounting needs root; each one
// says why it could not be had, for the test's skip message.

// A tmpfs of a given size at an existing folder.
class Tmpfs
{
public:
    Tmpfs(const QString& point, int kib);
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    QByteArray m_point;
    QString m_error;
};

// A FAT image (mkfs.vfat) mounted through FUSE (fusefat): the file system of SD cards and USB
// sticks, without a kernel module.
class FatMount
{
public:
    // image: the image file to make; point: an existing empty folder; clusterKib: the cluster size,
    // 0 for what mkfs.vfat chooses.
    FatMount(const QString& image, const QString& point, int mib = 16, int clusterKib = 0);
    ~FatMount();
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    QByteArray m_point;
    QString m_error;
    bool m_mounted = false;
};

// A folder on the medium a test asks for: "disk" (the test's own folder), "tmpfs" (mounted) or
// "fat" (an image through FUSE). Empty, after a skip message in `why`, where it cannot be had.
struct Medium
{
    std::unique_ptr<Tmpfs> tmpfs;
    std::unique_ptr<FatMount> fat;
    QString folder;
    QString why;

    Medium(const TestDir& dir, const QString& kind, const QString& name);
};

// The device of a path (links followed), 0 when it does not exist.
unsigned long long deviceOfPath(const QString& path);

// Fills the file system of folder to the last byte with a file named name in it, so that the next
// write there fails with ENOSPC. Returns why it could not, or an empty text.
QString fillFileSystem(const QString& folder, const QString& name = QStringLiteral("filler"));
