#pragma once

#include <QString>

// What went wrong, as a code: the windows turn it into a sentence. Below the windows no layer
// makes a sentence for the user; a failure carries this code, the system's error number and the
// name it concerns.
enum class Fault
{
    None,
    Cancelled, // the user stopped it
    System,    // the system said no: `error` holds the errno, `systemText` may hold its own words

    // A file copy or move.
    NotRegular,       // the source is no regular file (and no folder: that is System, EISDIR)
    NameTaken,        // the target's name is taken and may not be replaced
    FolderAtName,     // a folder has the target's name
    NotReplaced,      // the file at the target's name could not go to the Trash: `cause` tells why
    SourceChanged,    // a move's source changed while it was copied: both stay
    SourceNotRemoved, // a move's copy arrived but the source cannot be removed (`error`): both stay
    ReadBackMismatch, // a move's copy, read back from the medium, differs from the source: the copy
                      // went, the source stays

    // The Trash.
    NotTrashed,       // the system refused (`error` or `systemText`)
    TrashUnavailable, // there is no Trash folder to be had
    NotInTrash,       // the file is no longer in the Trash (emptied, or another file took its place)

    // A batch item refused before it ran.
    BlockerFailed,       // a selected file it would replace, `path`, was not carried off first
    OverwritesNotCopied, // it would replace a selected file the batch leaves out (beyond the range)
    IsFolder,            // a folder, or a link to one, handed over as a file to copy (a drop)
    TooLargeForMedium,   // the destination's file system cannot hold a file that large (FAT: 4 GiB)

    // Undo.
    ChangedSinceBatch, // the file is no longer what the batch left
    GoneSinceBatch,    // the file the batch left is no longer at its name: removed, or its folder renamed
    OriginalNameTaken, // the name a moved file goes back to, `path`, is taken
    SourceChangedSinceBatch, // a copy's source, `path`, changed since: the copy holds its only earlier
                             // content
    NotRestored,             // a file the batch put in the Trash cannot come back: `cause` tells why
};

// The one shape of an operation that can fail, in every layer below the windows.
struct Result
{
    Fault fault = Fault::None;
    int error = 0;      // errno where the system said no, else 0
    QString path;       // the file or folder the failure concerns, when it is not plain from the call
    QString systemText; // the system's own reason where no errno tells it (QSaveFile, QFile), else empty
    // Where this failure is the consequence of another (NotReplaced, NotRestored), the other's code;
    // `error` and `systemText` are then the other's.
    Fault cause = Fault::None;

    bool ok() const { return fault == Fault::None; }

    static Result success() { return {}; }
    static Result failure(Fault fault, int error = 0, QString path = {}, QString systemText = {})
    {
        Result result;
        result.fault = fault;
        result.error = error;
        result.path = std::move(path);
        result.systemText = std::move(systemText);
        return result;
    }
    static Result systemFailure(int error, QString path = {})
    {
        return failure(Fault::System, error, std::move(path));
    }
    // This failure as the cause of another.
    Result because(Fault consequence) const
    {
        Result result = *this;
        result.cause = fault;
        result.fault = consequence;
        return result;
    }
};
