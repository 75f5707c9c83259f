#pragma once

#include "BatchPlan.h"
#include "FileCopy.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

// What became of one planned item.
enum class ItemState
{
    NotRun, // the batch ended before it (cancelled)
    Done,   // copied or moved
    Same,   // target and source are one file: nothing copied, nothing deleted
    Failed,
    Unknown, // held by a worker the run ended without (a share that stopped answering): may end either way
};

struct ItemOutcome
{
    ItemState state = ItemState::NotRun; // an item abandoned by a cancel mid-file stays NotRun
    Result failure;                      // why, for Failed
    TrashEntry trashed;                  // an existing file this item replaced, now in the Trash; else empty
    FileStamp written;                   // the target as the item left it (Done)
    FileStamp source;      // the source as it was when the item started, where a later item may replace it
    bool readBack = false; // a move whose copy was read back from the medium and compared (see moveFile)
    // Where another batch took the planned name after the plan was made: the name the item took
    // instead, with its number. Else empty and -1.
    QString newName;
    int number = -1;
    FileStamp sourceRead; // a copy's source as the copy read it (Done), which undo compares it with
};

// What a batch tells of its items as they go; every member may be empty. The callbacks come one at
// a time, never two at once, from the thread that runs the batch; with items side by side, several
// items may be between their starting and their finished at once. An item abandoned by a cancel
// mid-file is finished as NotRun; one whose worker had not come back when the run ended, as Unknown.
struct BatchCallbacks
{
    // Before an item: its index in the plan, its place in the run (1-based) and the item count.
    std::function<void(int item, int place, int count)> starting;
    std::function<void(int item, const ItemOutcome& outcome)> finished;
};

struct BatchOutcome
{
    QList<ItemOutcome> items; // by plan index
    int processed = 0;        // items that ran to an end (Done, Same, Failed); not the Unknown ones
    bool cancelled = false;
    bool move = false; // the items were moved, not copied

    int failedCount() const;
    int failedCount(Fault fault) const; // those that failed for this reason
    int trashedCount() const;
    int readBackCount() const; // moves whose copies were read back and compared, matching or not
    int unknownCount() const;
};

// --- One item, as a run of the batch hands it to a worker ------------------------------------------

// What an item needs to run, fixed when it is handed over.
struct ItemJob
{
    bool targetExisted = false;
    bool stampSource = false; // another item's target names this source
    QList<FileIdentity> replaceable;
};

// What the items of one run share with it.
struct ItemShared
{
    std::atomic<qint64> bytesDone{0};
    // The next number after the plan's: an item whose planned name another batch (another window,
    // another computer) took after the plan was made takes the next one free from here.
    std::atomic<int> nextSpare{SequenceLimit + 1};
    // Called after each piece of a file with the source's name and its bytes done so far.
    std::function<void(const QString& source, qint64 bytesDone)> onPiece;
};

// Copies, or with move moves, one item to its target. Whether the target is the item's own source is
// decided as the item runs (isSameFile): then it is Same, nothing written; any other existing file at
// the target goes to the Trash unless job names it replaceable. With countBytes the item's bytes go to
// state.bytesDone, never more than expectedSize and all of it once it has ended (a move that is read back
// counts its size twice: see BatchRun::bytes). piece() is asked after each piece of a file; false abandons
// the file (NotRun).
ItemOutcome runItem(const BatchItem& item, bool move, const ItemJob& job, ItemShared& state,
                    qint64 expectedSize, bool countBytes, const std::function<bool()>& piece);
