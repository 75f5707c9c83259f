#pragma once

#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

// Which file a name leads to: two names are the same file when device and inode agree
// (another spelling, a doubled separator, letter case where it is ignored, a hard link).
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode;
    }
};

// The identity of what a name leads to (links followed); nothing when it does not exist.
std::optional<FileIdentity> fileIdentity(const QString& path);

// The result of one file operation: the system's reason when it failed.
struct FileResult
{
    bool ok = true;
    QString error;

    static FileResult success() { return {}; }
    static FileResult failure(QString reason) { return {false, std::move(reason)}; }
};

// Called now and then while a large file is copied, so that the caller can keep its
// window painted. Never stops the copy.
using CopyTick = std::function<void()>;

// Copies source to target, replacing an existing target. The data goes into a temporary file
// in the target's folder that is renamed over the target only when it is complete, so a failure
// leaves an existing target as it was and no half file behind. The copy keeps the source's
// modification time and permission bits. durable: the copy is on the disk before this returns.
FileResult copyFile(const QString& source, const QString& target, bool durable = false,
                    const CopyTick& tick = {});

// Removes the temporary files that copies into folder left when they never finished (the program
// was killed, the machine went down): hidden names ".mavelor-" followed by letters and digits. A copy
// in progress holds a lock on its temporary file, so it is never taken away. Returns how many went.
int removeStaleCopies(const QString& folder);

// Moves source to target, replacing an existing target. Within one file system a rename;
// across file systems a durable copy, and the source is deleted only after the copy arrived.
// A failed move leaves the source where it was.
FileResult moveFile(const QString& source, const QString& target, const CopyTick& tick = {});
