#pragma once

#include "FileCopy.h"
#include "Result.h"

#include <QList>
#include <QString>

// One file the batch wrote, with what it takes to put things back.
struct BatchRecordItem
{
    QString source;       // the selected file's full name
    QString target;       // the name the batch gave it
    bool wrote = false;   // the item ran to its end (else only `trashed` is set)
    FileStamp written;    // the target as the batch left it
    TrashEntry trashed;   // a file that made way for the target, now in the Trash; else empty
    FileStamp sourceRead; // a copy's source as the copy read it (links followed)
};

// What undo needs of the last batch. It lives in memory only.
struct BatchRecord
{
    int slot = -1;
    bool move = false;
    QString destination;          // the slot's destination text
    QString numberBefore;         // the slot's number text before the batch
    QList<BatchRecordItem> items; // in the order they finished

    bool didSomething() const { return !items.isEmpty(); }
    // The files the batch wrote, which undo offers to take back.
    int filesWritten() const;
};

// What undo could not take back: each name with why.
struct UndoOutcome
{
    struct Left
    {
        QString name;
        Result failure;
    };
    int undone = 0;
    QList<Left> left;
};

// Takes the last batch back as far as it safely can: a copy goes to the Trash only while it is still
// the file the batch wrote and its source still lies beside it unchanged since it was copied; a moved
// file, and a copy that holds the only content of its source, go back only to a free old name (or one
// that leads to the file itself: another letter case where case is ignored) and only unchanged; a file the
// batch put in the Trash comes back to its name when it is still that very file. An item that cannot be taken
// back whole is left as it is and named in `left`, also when its file is gone. Never deletes, never replaces.
// The slot's number is the caller's (it lives in a widget).
UndoOutcome undoBatch(const BatchRecord& record);
