#pragma once

#include "Result.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// One pass over a folder's entries. A copy's temporary left behind (see isOwnTemporary) is not listed
// as a file. Uses the entry type the system reports and asks for a
// file's status only where it does not (links, unknown types). Links count as what they point to.
enum class EntryKind
{
    Files,
    Folders
};

// Names without folder, in no particular order; "." and ".." never. Nothing when the folder cannot
// be read. seen, when given, counts the entries read so far, for a caller that watches a slow medium.
std::optional<QStringList> scanFolder(const QString& folder, EntryKind kind,
                                      std::atomic<qint64>* seen = nullptr);

// Files and folders from one pass, for a caller that shows both. Nothing when the folder cannot be
// read.
struct FolderEntries
{
    QStringList files;
    QStringList folders;
};
std::optional<FolderEntries> scanFolderEntries(const QString& folder);

// The names of every entry (files, folders, links, anything else) of a folder, up to limit of them.
// Nothing when the folder cannot be read or holds more than limit entries.
std::optional<QStringList> scanAllNames(const QString& folder, qsizetype limit);

// The full names of the copy's temporaries in a folder that were last changed before beforeNs
// (nanoseconds since the epoch): left-overs of a batch that was killed, not files another batch is
// writing now.
QStringList leftOverTemporaries(const QString& folder, qint64 beforeNs);

// Whether a name handed over from outside (a drop) is a file the program copies: a regular file, or a
// link to one, as the file list shows. A folder or a link to one gives IsFolder; a device, a socket or
// a FIFO NotRegular (it is only looked at, never opened); a name that cannot be looked at its errno.
Result checkFileToCopy(const QString& fullName);
