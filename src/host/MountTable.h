#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The mounts as the kernel lists them in /proc/self/mountinfo. Reading the list asks no file system
// anything, so a NAS that stopped answering cannot hold it up, where statfs (QStorageInfo's
// isReady(), bytesFree(), even its constructor) waits on the server for as long as it is away.
struct Mount
{
    QByteArray id;     // the kernel's number for this mount
    QByteArray point;  // where it is mounted, as bytes
    QByteArray type;   // "ext4", "vfat", "fuse.sshfs", "cifs", ...
    QByteArray source; // the device or the share ("root@host:/srv", "//nas/photos", "/dev/sdb1")
};

namespace MountTable {
// Every mount, in the kernel's order (later mounts over earlier ones).
QList<Mount> mounts();
// The mount that holds a path (a relative one from the working folder): the last-mounted one whose point is
// the longest prefix of it, as a lookup of the path would go. The path is taken as written (no links
// followed, so nothing is looked up); an empty result when the table cannot be read.
std::optional<Mount> mountOf(const QByteArray& path, const QList<Mount>& table = mounts());
} // namespace MountTable
