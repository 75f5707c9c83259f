#pragma once

#include "BatchPlan.h"
#include "FileCopy.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What became of one planned item.
enum class ItemState
{
    NotRun, // the batch ended before it (cancelled)
    Done,   // copied or moved
    Same,   // target and source are one file: nothing copied, nothing deleted
    Failed,
};

struct ItemOutcome
{
    ItemState state = ItemState::NotRun; // an item abandoned by a cancel mid-file stays NotRun
    Result failure;                      // why, for Failed
    TrashEntry trashed;                  // an existing file this item replaced, now in the Trash; else empty
    FileStamp written;                   // the target as the item left it (Done)
    FileStamp source; // the source as it was when the item started, where a later item may replace it
};

// How the batch reports its progress; every member may be empty. The callbacks come one at a time,
// never two at once, from the thread that called runBatch; with items side by side, several items
// may be between their starting and their finished at once. An item abandoned by a cancel
// mid-file is finished as NotRun.
struct BatchCallbacks
{
    // Before an item: its index in the plan, its place in the run (1-based) and the item count.
    std::function<void(int item, int place, int count)> starting;
    std::function<void(int item, const ItemOutcome& outcome)> finished;
    // Bytes of the whole batch done so far and the total (sum of the sources' sizes at the start).
    // Called between items and between pieces of a file.
    std::function<void(qint64 done, qint64 total)> progress;
    // Polled before each item and between pieces of a file; true ends the batch: the file being copied
    // is abandoned (its temporary removed, target untouched) and outcome.cancelled is set.
    std::function<bool()> stopRequested;
};

struct BatchOutcome
{
    QList<ItemOutcome> items; // by plan index
    int processed = 0;
    bool cancelled = false;
    // Highest sequence number among items that ran to an end (Done, Same, Failed); an item
    // abandoned mid-file does not count.
    std::optional<int> highestNumber;

    int failedCount() const;
    int trashedCount() const;
};

// The order in which the items run. An item whose target names a selected file that is still
// to be read runs after that file; items caught in a loop of such names come in an order that
// the run refuses (they fail, nothing is touched). blockers[i] receives the items whose source
// item i's target names; overwritesNeverCopied[i] is set when that source lies beyond the plan's
// stop. targetExisted[i]: something was at item i's target when the batch was planned.
struct BatchSchedule
{
    QList<int> order;
    QList<QList<int>> blockers;
    QList<bool> targetExisted;
    QList<bool> overwritesNeverCopied;
};
BatchSchedule scheduleBatch(const BatchPlan& plan);

// Runs the plan: copies, or with move moves, every item to its target. An item never writes
// over a selected file before that file's content has arrived under its own target; a failure
// goes on with the next item. Items start in the schedule's order on the program's pool of
// workers, several side by side; an item waits for the items whose sources its target names.
// Whether an existing target is the item's own source is decided as the item runs; any other
// existing file at a target goes to the Trash, unless it is a selected file already copied.
BatchOutcome runBatch(const BatchPlan& plan, bool move, const BatchCallbacks& callbacks = {});

// How many items run side by side: the machine's cores, at most 4, unless MAVELOR_BATCH_WORKERS
// or setBatchWorkerCount says otherwise.
int batchWorkerCount();
void setBatchWorkerCount(int workers);

// For tests: called on the worker that copies a file after each piece, with the source's name and
// its bytes done so far. It may block, which holds that file in the middle of its copy.
void setBatchPieceHook(std::function<void(const QString& source, qint64 bytesDone)> hook);
