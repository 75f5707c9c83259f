#pragma once

#include "FileTypes.h"
#include "SameFile.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

#include <sys/types.h>

// Copies source to target. The data goes into a temporary file in the target's folder that takes
// the target's name only when it is complete, so a failure leaves an existing target as it was and
// no half file behind. The name is claimed without replacing; only when it is taken does the
// existing file make way as `existing` says. A copy whose name, once claimed, no longer leads to it
// (another program took it) fails with NameTaken. The copy keeps the source's modification time,
// permission bits and access ACL where the medium can hold them. With Replace, `replaceable` is
// the file the caller judged replaceable.
FileResult copyFile(const QString& source, const QString& target, ExistingTarget existing,
                    const CopyProgress& progress = {}, const std::optional<FileIdentity>& replaceable = {});

// Reads the process's umask for the copies where the system cannot tell it without setting it (no
// /proc): then it is set for a moment, so call this before any other thread starts.
void rememberProcessUmask();

// Moves source to target. Within one file system a rename that claims the name without replacing;
// across file systems (or where the rename is refused for lack of permission) a durable copy, and the
// source is deleted only when its name still leads to the file that was copied, unchanged. Such a
// copy of a file is read back from the medium before it takes the target's name: the source's bytes
// are hashed as they are read, the copy's as they come back, and where the two differ the copy goes
// and the result is ReadBackMismatch (a link's copy is not read back: the link's file stays anyway).
// A failed move leaves the source where it was. Where the copy arrived but the source stays (it
// changed during the move: SourceChanged; it cannot be removed: SourceNotRemoved), the result fails
// and `written` describes the copy, which is kept; where the copy is no longer under its name, the
// source stays and the result is NameTaken. A target name that already leads to the source needs no
// copy and is a success: a second hard link loses the source's name, as with mv; another letter case
// on FAT gets the new spelling; the very same name (however written) is left alone.
FileResult moveFile(const QString& source, const QString& target, ExistingTarget existing,
                    const CopyProgress& progress = {}, const std::optional<FileIdentity>& replaceable = {});
