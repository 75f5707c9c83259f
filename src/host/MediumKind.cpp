#include "MediumKind.h"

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
