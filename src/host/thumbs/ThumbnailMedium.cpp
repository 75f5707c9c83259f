#include "ThumbnailMedium.h"

#include "NativeName.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {
bool networkFileSystem(const QByteArray& path)
{
    struct statfs fs = {};
    if (::statfs(path.constData(), &fs) != 0)
        return false;
    // NFS, SMB (old and new), CIFS, Coda, AFS, 9p, Ceph.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:
    case 0x517BUL:
    case 0xFE534D42UL:
    case 0xFF534D42UL:
    case 0x73757245UL:
    case 0x5346414FUL:
    case 0x01021997UL:
    case 0x00C36400UL:
        return true;
    default:
        return false;
    }
}

// The kernel marks the block devices of removable media: /sys/dev/block/MAJ:MIN/removable, or that of
// the whole disk for a partition.
bool removableDevice(const QByteArray& path)
{
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0)
        return false;
    const QString device = QStringLiteral("/sys/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    for (const QString& flag :
         {device + QStringLiteral("/removable"), device + QStringLiteral("/../removable")}) {
        QFile file(flag);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll().trimmed() == "1";
    }
    return false;
}
} // namespace

bool onRemovableOrNetwork(const QString& fullName)
{
    const QByteArray path = NativeName::encode(fullName);
    return networkFileSystem(path) || removableDevice(path);
}
