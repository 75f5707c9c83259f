#pragma once

#include "BatchPlan.h"
#include "MediumKind.h"

#include <QList>
#include <QString>

#include <optional>

#include <sys/types.h>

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
    // per item: its target is its own source under another name (another spelling, a hard link), and no
    // other item's: the item writes nothing there
    QList<bool> ownFile;

    // Whether blocker (one of item's blockers) starts before item; one that does not is part of a
    // loop of names and never ends first.
    bool runsBefore(int blocker, int item) const { return place.at(blocker) < place.at(item); }
};

// A schedule is made in three steps, which the preview takes too.

// 1. Which targets stand in the way and what each item needs: looks at the targets that exist (one
// read of each target folder) and fills all but the order.
BatchSchedule lookAtTargets(const BatchPlan& plan);
// 2. In what order the items run: blockers first, in file-list order otherwise.
void orderItems(BatchSchedule& schedule);
// Both.
BatchSchedule scheduleBatch(const BatchPlan& plan);

// 3. What the destination's medium says: which move is a rename, the space an item takes there, the
// file it cannot hold. Looks at the destination once; each source when asked.
class BatchMedium
{
public:
    explicit BatchMedium(const BatchPlan& plan);

    // A source as the run finds it.
    struct Source
    {
        qint64 size = -1;     // of its content (a link followed); -1 for no file
        bool link = false;    // a link to a file: its move copies what it leads to, and leaves that file
        bool renamed = false; // a move of it is one rename: a file (not a link) on the destination's medium
    };
    Source measure(const QString& name) const;
    // The medium cannot hold a file this large: the run refuses it before a byte is written.
    bool refuses(qint64 size) const { return tooLargeFor(size, m_limits); }
    bool refuses(const QString& source) const;
    // The space an item takes at the destination: nothing for a rename, for a file the run refuses,
    // nor where the item's own file is at its target already.
    qint64 spaceFor(int item, const Source& source, bool move, const BatchSchedule& schedule) const;
    // Every source's folder lies on the destination's medium: a move of each item is a rename.
    bool renamesOnly(const BatchPlan& plan) const;

private:
    bool onDestination(dev_t device) const { return m_device && device == *m_device; }

    std::optional<dev_t> m_device;
    MediumLimits m_limits;
};
