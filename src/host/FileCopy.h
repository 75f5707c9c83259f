#pragma once

#include "Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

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

// Whether a file name (no folder) is one of the hidden temporaries a copy writes next to its target
// before the target's name is claimed. One is left only where the program died half way: it is no
// file of the folder (no twin, no number of a series, not listed), and goes only when the user says so.
bool isOwnTemporary(QByteArrayView name);

// Called after each piece of a file (at most every 4 MiB, and at least every ~100 ms of copying) with the
// bytes of this file copied so far; a move that reads its copy back goes on counting while it reads,
// up to twice the file's size. Returning false abandons the copy: the temporary is removed, the
// target and the source are untouched, and the result's fault is Fault::Cancelled.
using CopyProgress = std::function<bool(qint64 bytesDone)>;

// Called in a move that reads its copy back, once the copy is written and on the disk and before it
// is read back, with a name that opens the copy (not yet under the target's name). For tests, which
// play a medium that changes data on its way by writing through it, and for the bench, which times
// the read-back from here; the program passes none.
using ReadBackHook = std::function<void(const QByteArray& copy)>;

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
// beforeReadBack: see ReadBackHook. A failed move leaves the source where it was. Where the copy
// arrived but the source stays (it changed during the move: SourceChanged; it cannot be removed:
// SourceNotRemoved), the result fails and `written` describes the copy, which is kept; where the
// copy is no longer under its name, the source stays and the result is NameTaken. A target name that already
// leads to the source needs no copy and is a success: a second hard link loses the source's name, as with mv;
// another letter case on FAT gets the new spelling; the very same name (however written) is left alone.
FileResult moveFile(const QString& source, const QString& target, ExistingTarget existing,
                    const CopyProgress& progress = {}, const std::optional<FileIdentity>& replaceable = {},
                    const ReadBackHook& beforeReadBack = {});
