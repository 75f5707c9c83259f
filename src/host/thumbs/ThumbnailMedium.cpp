#include "ThumbnailMedium.h"

#include "MediumKind.h"
#include "NativeName.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {
// The kernel marks the block devices of removable media: /sys/dev/block/MAJ:MIN/removable, or that of
// the whole disk for a partition.
bool removableDevice(dev_t id)
{
    const QString device = QStringLiteral("/sys/dev/block/%1:%2").arg(major(id)).arg(minor(id));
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
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0)
        return false;
    // Asked once per file system: a preview asks it for every row.
    static QMutex mutex;
    static QHash<dev_t, bool> known;
    const QMutexLocker lock(&mutex);
    const auto found = known.constFind(st.st_dev);
    if (found != known.constEnd())
        return *found;
    const bool answer = mediumKindOf(path) == MediumKind::Network || removableDevice(st.st_dev);
    known.insert(st.st_dev, answer);
    return answer;
}
