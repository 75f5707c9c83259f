#include "BatchCopy.h"

#include "FileCopy.h"

#include <algorithm>

int BatchOutcome::failedCount() const
{
    int count = 0;
    for (const ItemOutcome& item : items)
        count += item.state == ItemState::Failed ? 1 : 0;
    return count;
}

int BatchOutcome::failedCount(Fault fault) const
{
    int count = 0;
    for (const ItemOutcome& item : items)
        count += item.state == ItemState::Failed && item.failure.fault == fault ? 1 : 0;
    return count;
}

int BatchOutcome::readBackCount() const
{
    int count = 0;
    for (const ItemOutcome& item : items)
        count += item.readBack ? 1 : 0;
    return count;
}

int BatchOutcome::unknownCount() const
{
    int count = 0;
    for (const ItemOutcome& item : items)
        count += item.state == ItemState::Unknown ? 1 : 0;
    return count;
}

int BatchOutcome::trashedCount() const
{
    int count = 0;
    for (const ItemOutcome& item : items)
        count += item.trashed.isEmpty() ? 0 : 1;
    return count;
}

namespace {
bool isLink(const QString& name)
{
    const std::optional<FileStamp> itself = fileStamp(name);
    const std::optional<FileIdentity> through = fileIdentity(name);
    return itself && through && !(itself->id == *through);
}
} // namespace

// One item. replaceable: the identities the blockers' sources had when they started; an existing
// target that is still one of them is a selected file whose content already lives under its own
// target, and may be replaced. Anything else at the target goes to the Trash. piece() is asked
// after each piece of a file; false abandons it.
ItemOutcome runItem(const BatchItem& item, bool move, const ItemJob& job, ItemShared& state,
                    qint64 expectedSize, bool countBytes, const std::function<bool()>& piece)
{
    ItemOutcome result;
    // Kept for the items that may replace this source once its content has arrived. (Undo compares
    // the target with what the item wrote; a rename needs no look at the source beforehand.)
    if (job.stampSource) {
        if (const std::optional<FileStamp> source = fileStamp(item.oldName))
            result.source = *source;
    }

    ExistingTarget existing = ExistingTarget::ToTrash;
    std::optional<FileIdentity> replaceable;
    if (job.targetExisted) {
        // Decided now, not when the batch was planned: an item that ran before may have moved
        // the file that was at this target.
        if (const std::optional<FileStamp> target = fileStamp(item.newName)) {
            // One file under both names: a copy has nothing to write, nor has a move of a link to
            // it. A move of the file decides as it renames (see moveFile): a second hard link still
            // loses the source's name, as with mv; another letter case gets the new spelling.
            const bool same = isSameFile(item.oldName, item.newName);
            if (same && (!move || isLink(item.oldName))) {
                result.state = ItemState::Same;
                result.written = *target;
                return result;
            }
            if (!same && std::find(job.replaceable.cbegin(), job.replaceable.cend(), target->id) !=
                             job.replaceable.cend()) {
                existing = ExistingTarget::Replace;
                // Only this file: another batch's new file at the name by then goes to the Trash.
                replaceable = target->id;
            }
        }
    }

    qint64 reported = 0;
    const CopyProgress progress = [&](qint64 bytes) {
        // A move the batch did not foresee to be read back (a rename refused for lack of permission)
        // counts no more than expected: the bar never passes the total.
        const qint64 counted = std::min(bytes, expectedSize);
        if (countBytes && counted > reported) {
            state.bytesDone.fetch_add(counted - reported, std::memory_order_relaxed);
            reported = counted;
        }
        if (state.onPiece)
            state.onPiece(item.oldName, bytes);
        return piece();
    };
    // A name that was free when the batch was planned is not taken from whoever took it since: that
    // is another batch's new file (another window's, another computer's on a share). The item takes
    // the next number free instead.
    if (!job.targetExisted)
        existing = ExistingTarget::Refuse;
    const auto runTo = [&](const QString& target) {
        return move ? moveFile(item.oldName, target, existing, progress, replaceable)
                    : copyFile(item.oldName, target, existing, progress, replaceable);
    };
    FileResult done = runTo(item.newName);
    if (!job.targetExisted) {
        // The name is the planned one with its four digits replaced.
        const QString stem = item.newName.chopped(item.extension.size() + 4);
        // A few tries: a medium that takes every name from under the copy (or says so) ends the item
        // with the name taken, not in a copy of the file for every number left.
        for (int attempt = 0; done.fault == Fault::NameTaken && attempt < 16; ++attempt) {
            // Names seen taken are passed over without a copy: the other batch may have taken many.
            int number = state.nextSpare.fetch_add(1);
            while (number <= SequenceLimit && fileStamp(stem + paddedSequence(number) + item.extension))
                number = state.nextSpare.fetch_add(1);
            if (number > SequenceLimit)
                break;
            const QString target = stem + paddedSequence(number) + item.extension;
            done = runTo(target);
            if (done.ok()) {
                result.newName = target;
                result.number = number;
            }
        }
    }
    // An abandoned file's bytes stay counted: the bar never goes back, and the batch is ending.
    if (done.fault == Fault::Cancelled)
        return ItemOutcome{};
    // The rest of the file counts as done either way: the bar moves on past a failed file.
    if (countBytes)
        state.bytesDone.fetch_add(std::max<qint64>(expectedSize - reported, 0), std::memory_order_relaxed);
    result.trashed = done.trashed;
    result.readBack = done.readBack;
    if (done.ok()) {
        // A name found to lead to the source only when it was claimed (another letter case the
        // batch's look at the folder did not match) is the same file all the same.
        result.state = done.same ? ItemState::Same : ItemState::Done;
        result.written = done.written;
        if (!done.same)
            result.sourceRead = done.sourceRead;
    } else {
        result.state = ItemState::Failed;
        result.failure = done;
    }
    return result;
}
