#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// How a medium keeps files, as far as this program must care.
enum class MediumKind
{
    Local,   // a disk of this computer: names and identities can be trusted
    Fat,     // FAT or exFAT (also through FUSE): no links, no modes, names folded in case
    Network, // a share reached over the network: identities mean nothing, caches go stale, another
             // computer may write the same folder, and the server may stop answering
};

// The kind of medium a mount's type tells ("vfat", "fuse.sshfs", "nfs4", ...).
MediumKind mediumKindOfType(const QByteArray& type);
// The kind of medium an absolute path lies on, from the mount table alone: asks nothing of the medium,
// so it answers also for a share whose server is gone.
MediumKind mediumKindOf(const QByteArray& path);

// The same for the file system `device` (of which `path` is a name), read once per device: the batch
// asks it for every file it claims.
MediumKind mediumKindOn(dev_t device, const QByteArray& path);

// FUSE file systems (FAT through fusefat among them) and FAT may number a file anew when it is looked
// up again and set its time at a rename: a stamp taken there before a rename must be read again, and a
// stamp read later may differ in its inode alone.
bool stampsUnsteady(const QByteArray& path);

// The same for the file system `device` (of which `path` is a name), asked once per device: the
// batch asks it for every file it renames.
bool stampsUnsteadyOn(dev_t device, const QByteArray& path);

// FAT and exFAT, also when mounted through FUSE: names with " * / : < > ? \ | or control characters
// are refused there. False where that cannot be told.
bool refusesFatNames(const QString& folder);
// Whether a FAT medium refuses this file name (no folder part).
bool fatRefusesName(const QString& name);

// What a medium holds of a file: it allocates whole units (a FAT medium's clusters, a disk's blocks),
// and a FAT medium (not exFAT) has no room for a file of 4 GiB or more.
struct MediumLimits
{
    qint64 unit = 1;
    std::optional<qint64> largestFile;
};
// Asked once per batch and folder; a folder that cannot be looked at has no limits.
MediumLimits mediumLimits(const QString& folder);
// The space a file of this size takes there.
qint64 spaceTaken(qint64 size, const MediumLimits& limits);
// Whether the medium cannot hold a file of this size at all.
bool tooLargeFor(qint64 size, const MediumLimits& limits);
// A write that failed where the medium has no room left for another unit failed because the medium
// is full (fusefat says "no such file" or "not permitted" then): ENOSPC for it, else error as it was.
int errorOfFullMedium(int error, const QByteArray& folder);
