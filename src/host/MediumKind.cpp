#include "MediumKind.h"

#include "MountTable.h"
#include "NativeName.h"

#include <mutex>
#include <utility>
#include <vector>

#include <linux/magic.h>
#include <sys/vfs.h>

MediumKind mediumKindOfType(const QByteArray& type)
{
    // Shares: SFTP through sshfs, SMB, NFS, a desktop's GIO mounts, rclone remotes, 9p.
    static const char* const network[] = {
        "fuse.sshfs",  "cifs", "smb3", "smbfs", "nfs",       "nfs4",  "fuse.gvfsd-fuse",
        "fuse.rclone", "9p",   "afs",  "ceph",  "fuse.ceph", "davfs", "fuse.davfs2"};
    for (const char* name : network) {
        if (type == name)
            return MediumKind::Network;
    }
    if (type == "vfat" || type == "msdos" || type == "exfat" || type == "fuseblk.exfat" ||
        (type.startsWith("fuse") && type.contains("fat")))
        return MediumKind::Fat;
    return MediumKind::Local;
}

MediumKind mediumKindOf(const QByteArray& path)
{
    const std::optional<Mount> mount = MountTable::mountOf(path);
    if (!mount)
        return MediumKind::Local;
    // fusefat mounts as plain "fuse" and names itself in the source.
    if (mount->type == "fuse" && mount->source.contains("fat"))
        return MediumKind::Fat;
    return mediumKindOfType(mount->type);
}

MediumKind mediumKindOn(dev_t device, const QByteArray& path)
{
    static std::mutex mutex;
    static std::vector<std::pair<dev_t, MediumKind>> known;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [dev, kind] : known) {
            if (dev == device)
                return kind;
        }
    }
    const MediumKind kind = mediumKindOf(path);
    const std::lock_guard<std::mutex> lock(mutex);
    known.emplace_back(device, kind);
    return kind;
}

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
    return mediumKindOf(NativeName::encode(folder)) == MediumKind::Fat;
}

bool fatRefusesName(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"\"*/:<>?\\|").contains(c))
            return true;
    }
    return false;
}
