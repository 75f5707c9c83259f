/*
 * Tells what kind of medium a path lies on and what it allows. The kind comes from the mount
 * table's file-system type: known network shares, the FAT family, else local. Unsteady stamps and
 * the FAT flavour come from statfs's magic number, with the mount table asked only for FUSE. The
 * ...On variants keep their answers in a static PerDevice by device. mediumLimits gives the
 * allocation unit and largest file that spaceTaken, tooLargeFor and errorOfFullMedium work from.
 */
#include "MediumKind.h"

#include "MountTable.h"
#include "NativeName.h"
#include "PerDevice.h"

#include <algorithm>
#include <cerrno>

#include <linux/magic.h>
#include <sys/stat.h>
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
    // A path for which no mount is found counts as local.
    if (!mount)
        return MediumKind::Local;
    // fusefat mounts as plain "fuse" and names itself in the source.
    if (mount->type == "fuse" && mount->source.contains("fat"))
        return MediumKind::Fat;
    return mediumKindOfType(mount->type);
}

MediumKind mediumKindOn(dev_t device, const QByteArray& path)
{
    static PerDevice<MediumKind> known;
    return known.get(device, [&] { return mediumKindOf(path); });
}

bool stampsUnsteady(const QByteArray& path)
{
    struct statfs fs;
    return ::statfs(path.constData(), &fs) == 0 &&
           (fs.f_type == FUSE_SUPER_MAGIC || fs.f_type == MSDOS_SUPER_MAGIC);
}

bool stampsUnsteadyOn(dev_t device, const QByteArray& path)
{
    static PerDevice<bool> known;
    return known.get(device, [&] { return stampsUnsteady(path); });
}

namespace {
enum class FatKind
{
    None,
    Fat,
    Exfat
};

FatKind fatKind(const QString& folder, const struct statfs& fs)
{
    // Not in every kernel's headers.
    constexpr long ExfatMagic = 0x2011BAB0;
    if (fs.f_type == MSDOS_SUPER_MAGIC)
        return FatKind::Fat;
    if (static_cast<long>(fs.f_type) == ExfatMagic)
        return FatKind::Exfat;
    if (fs.f_type != FUSE_SUPER_MAGIC)
        return FatKind::None;
    // Through FUSE only the mount table tells the medium: fusefat, exfat-fuse and the like.
    const std::optional<Mount> mount = MountTable::mountOf(NativeName::encode(folder));
    if (!mount)
        return FatKind::None;
    // Type and source are searched together in lower case; exfat is tested first because every
    // name containing exfat also contains fat.
    const QByteArray names = (mount->type + ' ' + mount->source).toLower();
    if (names.contains("exfat"))
        return FatKind::Exfat;
    return names.contains("fat") ? FatKind::Fat : FatKind::None;
}
} // namespace

bool refusesFatNames(const QString& folder)
{
    struct statfs fs;
    if (::statfs(NativeName::encode(folder).constData(), &fs) != 0)
        return false;
    return fatKind(folder, fs) != FatKind::None;
}

MediumLimits mediumLimits(const QString& folder)
{
    MediumLimits limits;
    const QByteArray name = NativeName::encode(folder);
    struct statfs fs;
    struct stat st;
    if (::statfs(name.constData(), &fs) != 0 || ::stat(name.constData(), &st) != 0)
        return limits;
    // An f_frsize of 0 would make spaceTaken divide by zero, so the unit is at least 1.
    limits.unit = std::max<qint64>(1, fs.f_frsize);
    if (fatKind(folder, fs) == FatKind::Fat) {
        // The cluster: what a folder's block size says there, in the kernel's driver and in fusefat,
        // which report blocks of 1 KiB for the medium as a whole.
        limits.unit = std::max<qint64>(limits.unit, st.st_blksize);
        // The FAT limit of 4294967295 bytes per file; exFAT and other media keep no limit here.
        limits.largestFile = (qint64(1) << 32) - 1;
    }
    return limits;
}

qint64 spaceTaken(qint64 size, const MediumLimits& limits)
{
    // Rounds up to whole units: with unit 4096, size 5000 gives (5000 + 4095) / 4096 * 4096 =
    // 8192; a size of 0 or less takes nothing.
    return size <= 0 ? 0 : (size + limits.unit - 1) / limits.unit * limits.unit;
}

bool tooLargeFor(qint64 size, const MediumLimits& limits)
{
    return limits.largestFile && size > *limits.largestFile;
}

int errorOfFullMedium(int error, const QByteArray& folder)
{
    // Only ENOENT, EPERM and EIO are reread, as ENOSPC, when the space left to unprivileged users
    // is below one unit: 2048 bytes free with unit 4096 gives ENOSPC.
    if (error != ENOENT && error != EPERM && error != EIO)
        return error;
    const QString name = NativeName::decode(folder);
    struct statfs fs;
    // A statfs that fails keeps the error as given.
    if (::statfs(folder.constData(), &fs) != 0)
        return error;
    const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    return free < mediumLimits(name).unit ? ENOSPC : error;
}

bool fatRefusesName(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"\"*/:<>?\\|").contains(c))
            return true;
    }
    return false;
}
