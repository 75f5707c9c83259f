#pragma once

#include <QByteArray>

#include <optional>

#include <sys/types.h>

// Gives `from` the name `to` without ever replacing a file that has it: 0, or the error (EEXIST
// when the name is taken). Both names are native paths on one file system.
//
// In order of preference: renameat2(RENAME_NOREPLACE); where the file system lacks it (FUSE, some
// network file systems), a hard link and then the old name's removal; where it has neither (FAT
// through FUSE), a look and a plain rename made while holding an exclusive lock on the target's
// folder. Every claim of this program on such a medium takes that lock, so two batches (two windows,
// two slots, two workers) never replace each other's new files; a crash releases the lock, and at
// any moment the name holds either nothing or the complete file.
//
// device: the file system of both names, where the caller knows it. One that refused
// RENAME_NOREPLACE once is not asked again: on a share each refusal costs a look at the name on the
// server (sshfs).
int renameNoReplace(const QByteArray& from, const QByteArray& to, std::optional<dev_t> device = std::nullopt);

// renameNoReplace for a caller that holds the FolderClaimLock of `to`'s folder already (a second
// lock on it would wait for the first).
int renameNoReplaceLocked(const QByteArray& from, const QByteArray& to);

// Holds the lock above on a folder while a look-then-act claim is made by hand (creating a name,
// for instance). Waits for another holder; never fails: where the folder cannot be locked, the
// claim goes on unlocked, as it would on a medium without locks.
class FolderClaimLock
{
public:
    explicit FolderClaimLock(const QByteArray& folder);
    ~FolderClaimLock();
    FolderClaimLock(const FolderClaimLock&) = delete;
    FolderClaimLock& operator=(const FolderClaimLock&) = delete;

private:
    int m_fd = -1;
};
