#pragma once

// The plain types of the copy, the move and the Trash: what a file is, what an operation did to it.

#include "Result.h"

#include <QHash>
#include <QtGlobal>

#include <functional>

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
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

inline size_t qHash(const FileIdentity& id, size_t seed = 0)
{
    return qHashMulti(seed, id.device, id.inode);
}

// The size and modification time of a file together with its identity: what undo and the move's
// final check compare.
struct FileStamp
{
    FileIdentity id;
    qint64 size = -1;
    qint64 mtimeNs = 0; // st_mtim as nanoseconds since the epoch
    bool operator==(const FileStamp& o) const { return id == o.id && size == o.size && mtimeNs == o.mtimeNs; }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

inline size_t qHash(const FileStamp& stamp, size_t seed = 0)
{
    return qHashMulti(seed, stamp.id, stamp.size);
}

// Called after each piece of a file (at most every 4 MiB, and at least every ~100 ms of copying) with the
// bytes of this file copied so far; a move that reads its copy back goes on counting while it reads,
// up to twice the file's size. Returning false abandons the copy: the temporary is removed, the
// target and the source are untouched, and the result's fault is Fault::Cancelled.
using CopyProgress = std::function<bool(qint64 bytesDone)>;

// A file this program put in the desktop Trash: where it lies, the info entry it wrote for it, and
// what both were when they arrived, so that only that very file is ever brought back.
struct TrashEntry
{
    QString path;        // <trash>/files/<name>
    QString info;        // <trash>/info/<name>.trashinfo
    FileStamp stamp;     // the file as it lay in the Trash on arrival
    FileStamp infoStamp; // the info file as written

    bool isEmpty() const { return path.isEmpty(); }
};

// The result of a file operation, with what undo needs to know of it. Abandoned through
// CopyProgress, the fault is Fault::Cancelled.
struct FileResult : Result
{
    TrashEntry trashed; // an existing file that made way for the target, now in the Trash; else empty
    // The target as left by this operation (valid when ok): read through its name once it was
    // claimed and found to be the file written, as the medium shows it from then on.
    FileStamp written;
    // A move whose copy was read back from the medium and compared with the source, whether the two
    // agreed or not (ReadBackMismatch).
    bool readBack = false;
    // The target's name led to the source itself (see isSameFile): nothing was written, and a move
    // left the source's name as it was. The result is a success; `written` stamps the source.
    bool same = false;
    // The source as the copy read it (links followed), for undo (see isUnchanged); empty for a rename.
    FileStamp sourceRead;

    FileResult() = default;
    // A plain result: nothing trashed, nothing written.
    FileResult(Result result) : Result(std::move(result)) {}
};

// What happens to a file that already has the target's name.
enum class ExistingTarget
{
    Replace, // the target is a selected file of this batch whose content already lives elsewhere: only
             // that file is replaced (the one the caller names, else the one there as the call
             // begins); any other file found at the name goes to the Trash
    ToTrash, // any other existing file (or link) at the name goes to the Trash first; if it cannot, fail
    Refuse,  // never replace: fail with EEXIST
};
