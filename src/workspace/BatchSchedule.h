#pragma once

#include "BatchPlan.h"

#include <QList>

// The order in which the items of a batch run. An item whose target names a selected file that is
// still to be read runs after that file; items caught in a loop of such names come in an order that
// the run refuses (they fail, nothing is touched).
struct BatchSchedule
{
    QList<int> order;           // item indices in the order they start
    QList<int> place;           // place of each item in the order
    QList<QList<int>> blockers; // per item: the items whose sources its target names
    QList<bool> isBlocker;      // per item: another item's target names its source
    QList<bool> targetExisted;  // per item: something was at its target when the batch was planned, and
                                // may make way (not a file that came after the slot's number was set)
    QList<bool> overwritesNeverCopied; // per item: its target is a source that lies beyond the plan's stop
    // per item: the file at its target is none of the batch's sources (nor the item's own, under another
    // name): it makes way for the item and goes to the Trash
    QList<bool> toTrash;
    // per item: a file came to its target after the slot's number was set (see
    // BatchRequest::namesWhenNumbered): another's new file, never replaced
    QList<bool> cameAfter;

    // Whether blocker (one of item's blockers) starts before item; one that does not is part of a
    // loop of names and never ends first.
    bool runsBefore(int blocker, int item) const { return place.at(blocker) < place.at(item); }
    // The item waits for a blocker that never runs first: it is refused.
    bool inLoop(int item) const;
};

// Looks at the targets that exist (one read of each target folder) and orders the plan's items.
BatchSchedule scheduleBatch(const BatchPlan& plan);

// Every source's folder and every target's folder lie on one file system: a move of each item is a
// rename.
bool renamesOnly(const BatchPlan& plan);
