#pragma once

// "Is this the same file?", each way of asking it answered once: the copy, the move, the claim of a
// name, the Trash, undo and the search for twins all ask here.

#include "FileTypes.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/stat.h>

// The identity of what a name leads to (links followed); nothing when it does not exist.
std::optional<FileIdentity> fileIdentity(const QString& path);

std::optional<FileStamp> fileStamp(const QString& path);    // lstat: a link is stamped as itself
std::optional<FileStamp> contentStamp(const QString& path); // stat: through links, the file a copy reads

// Whether `now` is still the file stamped `was`: the same size, modification time and device, and the
// same inode where the medium keeps it. FAT and FUSE file systems may number a file anew once nothing
// holds it, so there the inode counts only when the caller has held the file open since the stamp
// (`held`). `path` names the file (for the kind of medium). The one test of "unchanged": a move's last
// look at its source, undo's look at what a batch wrote and at a copy's source, the Trash's restore.
bool isUnchanged(const FileStamp& was, const FileStamp& now, const QString& path, bool held = false);

// Whether the name `target` leads to the file `source` names itself (links followed): one file under
// both names (a hard link, another spelling of the path), or, on a medium that ignores letter case, the
// source's own folder entry under another spelling. The one answer to "is this the same file" of the
// batch's run, of every claim of a name, and of undo's way back.
bool isSameFile(const QString& source, const QString& target);

// The rest is for the copy and the move (src/host); names are native.

// How the name `target` leads to the source itself, if it does: the one decision behind
// isSameFile(). source: what the source's name leads to.
enum class Sameness
{
    None,
    Entry,    // the very same folder entry, however the path is written: no name may go
    Spelling, // the source's entry under another letter case, where case is ignored
    Link,     // another name of the same file (a hard link)
};
Sameness sameness(const QByteArray& sourceName, const struct stat& source, const QByteArray& targetName);

// Two spellings of one folder entry: the same name in one folder, however the folder is written.
bool sameEntry(const QByteArray& a, const QByteArray& b);

// Whether `name` leads to the file `id` (a link followed only with `follow`).
bool leadsTo(const QByteArray& name, const FileIdentity& id, bool follow = false);

// Whether `name` is one of several hard links of the file `id`.
bool isSecondLink(const QByteArray& name, const FileIdentity& id);

// Whether a name looked at again (`now`) still shows the file found or written there before (`was`),
// though the medium may have set its time since (a FUSE file system does at a rename): the same
// identity and size. A share numbers every name anew (sshfs): there the time the server keeps, with
// the size, tells the file instead. `name`: the name or its folder (for the kind of medium).
bool stillShows(const FileStamp& was, const FileStamp& now, const QByteArray& name);
