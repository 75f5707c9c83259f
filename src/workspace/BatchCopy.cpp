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

// How an item may treat the file at its target.
struct TargetRule
{
    ExistingTarget existing = ExistingTarget::ToTrash;
    std::optional<FileIdentity> replaceable;
};

// Decided now, not when the batch was planned: an item that ran before may have moved the file that
// was at this target. Sets `same` to the target where the item has nothing to write.
TargetRule ruleForTarget(const BatchItem& item, bool move, const ItemJob& job, std::optional<FileStamp>& same)
{
    TargetRule rule;
    // A name that was free when the batch was planned is not taken from whoever took it since: that
    // is another batch's new file (another window's, another computer's on a share). The item takes
    // the next number free instead (see claimSpare).
    if (!job.targetExisted) {
        rule.existing = ExistingTarget::Refuse;
        return rule;
    }
    const std::optional<FileStamp> target = fileStamp(item.newName);
    if (!target)
        return rule;
    // One file under both names: a copy has nothing to write, nor has a move of a link to it. A move
    // of the file decides as it renames (see moveFile): a second hard link still loses the source's
    // name, as with mv; another letter case gets the new spelling.
    const bool sameFile = isSameFile(item.oldName, item.newName);
    if (sameFile && (!move || isLink(item.oldName))) {
        same = target;
        return rule;
    }
    if (!sameFile &&
        std::find(job.replaceable.cbegin(), job.replaceable.cend(), target->id) != job.replaceable.cend()) {
        rule.existing = ExistingTarget::Replace;
        // Only this file: another batch's new file at the name by then goes to the Trash.
        rule.replaceable = target->id;
    }
    return rule;
}

// An item's bytes as they count towards the batch's: never more than expected, and all of it once
// the item has ended.
class ItemBytes
{
public:
    ItemBytes(ItemShared& state, qint64 expected, bool count)
        : m_state(state), m_expected(expected), m_count(count)
    {
    }
    void reached(qint64 bytes)
    {
        // A move the batch did not foresee to be read back (a rename refused for lack of permission)
        // counts no more than expected: the bar never passes the total.
        const qint64 counted = std::min(bytes, m_expected);
        if (m_count && counted > m_reported) {
            m_state.bytesDone.fetch_add(counted - m_reported, std::memory_order_relaxed);
            m_reported = counted;
        }
    }
    // The rest of the file counts as done either way: the bar moves on past a failed file.
    void ended()
    {
        if (m_count)
            m_state.bytesDone.fetch_add(std::max<qint64>(m_expected - m_reported, 0),
                                        std::memory_order_relaxed);
    }

private:
    ItemShared& m_state;
    const qint64 m_expected;
    const bool m_count;
    qint64 m_reported = 0;
};

// The planned name was taken after the plan: the item tries the next numbers free, the name being the
// planned one with its four digits replaced. Sets the name and number taken in result.
FileResult claimSpare(const BatchItem& item, FileResult done, ItemShared& state,
                      const std::function<FileResult(const QString&)>& runTo, ItemOutcome& result)
{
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
    return done;
}

// What an item that has ended (not abandoned) comes to.
ItemOutcome endedAs(const FileResult& done, ItemOutcome result)
{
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
    std::optional<FileStamp> same;
    const TargetRule rule = ruleForTarget(item, move, job, same);
    if (same) {
        result.state = ItemState::Same;
        result.written = *same;
        return result;
    }

    ItemBytes bytes(state, expectedSize, countBytes);
    const CopyProgress progress = [&](qint64 done) {
        bytes.reached(done);
        if (state.onPiece)
            state.onPiece(item.oldName, done);
        return piece();
    };
    const auto runTo = [&](const QString& target) {
        return move ? moveFile(item.oldName, target, rule.existing, progress, rule.replaceable)
                    : copyFile(item.oldName, target, rule.existing, progress, rule.replaceable);
    };
    FileResult done = runTo(item.newName);
    if (!job.targetExisted)
        done = claimSpare(item, std::move(done), state, runTo, result);
    // An abandoned file's bytes stay counted: the bar never goes back, and the batch is ending.
    if (done.fault == Fault::Cancelled)
        return ItemOutcome{};
    bytes.ended();
    return endedAs(done, std::move(result));
}
