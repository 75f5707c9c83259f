#pragma once

#include "BatchPlan.h"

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
    ItemState state = ItemState::NotRun;
    QString error; // the reason, for Failed
};

// How the batch reports its progress; every member may be empty.
struct BatchCallbacks
{
    // Before an item: its index in the plan, its place in the run (1-based) and the item count.
    std::function<void(int item, int place, int count)> starting;
    std::function<void(int item, const ItemOutcome& outcome)> finished;
    // Now and then inside a large file.
    std::function<void()> tick;
    // Asked before each item; true ends the batch there.
    std::function<bool()> stopRequested;
};

struct BatchOutcome
{
    QList<ItemOutcome> items; // by plan index
    int processed = 0;
    bool cancelled = false;
    std::optional<int> highestNumber; // highest sequence number among processed items

    int failedCount() const;
};

// The order in which the items run. An item whose target names a selected file that is still
// to be read runs after that file; items caught in a loop of such names come in an order that
// the run refuses (they fail, nothing is touched). blockers[i] receives the items whose source
// item i's target names; neverCopied[i] is set when that source lies beyond the plan's stop.
struct BatchSchedule
{
    QList<int> order;
    QList<QList<int>> blockers;
    QList<bool> same;
    QList<bool> overwritesNeverCopied;
};
BatchSchedule scheduleBatch(const BatchPlan& plan);

// Runs the plan: copies, or with move moves, every item to its target. An item never writes
// over a selected file before that file's content has arrived under its own target; a failure
// goes on with the next item.
BatchOutcome runBatch(const BatchPlan& plan, bool move, const BatchCallbacks& callbacks = {});

// The one message after a batch: the number out of range, how many files failed and the first
// few of them with their reasons. Empty for a clean batch.
QString batchReport(const BatchPlan& plan, const BatchOutcome& outcome);
