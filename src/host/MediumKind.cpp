#include "MediumKind.h"

#include "NativeName.h"

#include <QStorageInfo>

#include <mutex>
#include <utility>
#include <vector>

#include <linux/magic.h>
#include <sys/vfs.h>

bool stampsUnsteady(const QByteArray& path)
{
    struct statfs fs;
    return ::statfs(path.constData(), &fs) == 0 &&
           (fs.f_type == FUSE_SUPER_MAGIC || fs.f_type == MSDOS_SUPER_MAGIC);
}

bool stampsUnsteadyOn(dev_t device, const QByteArray& path)
{
    static std::mutex mutex;
    static std::vector<std::pair<dev_t, bool>> known;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [dev, unsteady] : known) {
            if (dev == device)
                return unsteady;
        }
    }
    const bool unsteady = stampsUnsteady(path);
    const std::lock_guard<std::mutex> lock(mutex);
    known.emplace_back(device, unsteady);
    return unsteady;
}

bool refusesFatNames(const QString& folder)
{
    struct statfs fs;
    if (::statfs(NativeName::encode(folder).constData(), &fs) != 0)
        return false;
    // Not in every kernel's headers.
    constexpr long ExfatMagic = 0x2011BAB0;
    if (fs.f_type == MSDOS_SUPER_MAGIC || static_cast<long>(fs.f_type) == ExfatMagic)
        return true;
    if (fs.f_type != FUSE_SUPER_MAGIC)
        return false;
    // Through FUSE only the mount table tells the medium: fusefat, exfat-fuse and the like.
    const QStorageInfo mount(folder);
    return QString::fromLatin1(mount.fileSystemType()).contains(QLatin1String("fat"), Qt::CaseInsensitive) ||
           QString::fromLatin1(mount.device()).contains(QLatin1String("fat"), Qt::CaseInsensitive);
}

bool fatRefusesName(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"\"*/:<>?\\|").contains(c))
            return true;
    }
    return false;
}
