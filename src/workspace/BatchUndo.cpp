#include "BatchUndo.h"

#include "Trash.h"
#include "TrashRestore.h"

#include <QDir>
#include <QSet>

#include <cerrno>

namespace {
// Whether an item may be taken back at all, checked before anything goes: the file the batch wrote is
// as the batch left it, and the file it replaced is still in the Trash (once the copy is gone, that
// file must come back).
Result mayUndo(const BatchRecordItem& item)
{
    if (item.wrote) {
        const std::optional<FileStamp> now = fileStamp(item.target);
        if (!now)
            return Result::failure(Fault::GoneSinceBatch, ENOENT, item.target);
        if (!isUnchanged(item.written, *now, item.target))
            return Result::failure(Fault::ChangedSinceBatch);
    }
    if (!item.trashed.isEmpty()) {
        if (Result inTrash = checkInTrash(item.trashed, item.target); !inTrash.ok()) {
            inTrash.path = item.trashed.path;
            return inTrash.because(Fault::NotRestored);
        }
    }
    return Result::success();
}

// Takes back the file the batch wrote. A moved file, and a copy that is the only one of its content
// (the batch wrote over its source, or the source is gone since), go back under the source's name;
// only a copy whose source still lies beside it goes to the Trash. A source's name that leads to the
// file itself (another letter case where case is ignored) is free for the way back: the move back
// renames as the batch did. written: the names the batch wrote over, as clean paths.
Result takeBackWritten(const BatchRecordItem& item, bool move, const QSet<QString>& written)
{
    const bool sourceThere = fileStamp(item.source).has_value() && !isSameFile(item.target, item.source);
    const bool backToSource = move || written.contains(QDir::cleanPath(item.source)) || !sourceThere;
    if (backToSource) {
        if (sourceThere)
            return Result::failure(Fault::OriginalNameTaken, EEXIST, item.source);
        return moveFile(item.target, item.source, ExistingTarget::Refuse);
    }
    // Changed since it was copied, the source no longer holds what the copy does: the copy is all
    // there is of the earlier content.
    const std::optional<FileStamp> source = contentStamp(item.source);
    if (!source || !isUnchanged(item.sourceRead, *source, item.source))
        return Result::failure(Fault::SourceChangedSinceBatch, 0, item.source);
    return moveToTrash(item.target);
}
} // namespace

UndoOutcome undoBatch(const BatchRecord& record)
{
    UndoOutcome outcome;
    auto leave = [&](const QString& name, const Result& why) { outcome.left.push_back({name, why}); };
    // The names the batch wrote over: a source among them lives on only in its copy. Compared as
    // clean paths, since the slot's folder text may spell the source's folder with a doubled separator.
    QSet<QString> written;
    for (const BatchRecordItem& item : record.items) {
        if (item.wrote)
            written.insert(QDir::cleanPath(item.target));
    }

    // Last done, first undone: a name freed by a later item is what an earlier one needs back.
    // An item that cannot be taken back whole is left whole: its copy stays where the user finds it,
    // and the file it replaced stays in the Trash.
    for (auto it = record.items.crbegin(); it != record.items.crend(); ++it) {
        const BatchRecordItem& item = *it;
        if (const Result ready = mayUndo(item); !ready.ok()) {
            leave(item.target, ready);
            continue;
        }
        if (item.wrote) {
            if (const Result done = takeBackWritten(item, record.move, written); !done.ok()) {
                leave(item.target, done);
                continue;
            }
            ++outcome.undone;
        }
        if (!item.trashed.isEmpty()) {
            const FileResult restored = restoreFromTrash(item.trashed, item.target);
            if (!restored.ok())
                leave(item.target, restored.because(Fault::NotRestored));
        }
    }
    return outcome;
}

int BatchRecord::filesWritten() const
{
    int files = 0;
    for (const BatchRecordItem& item : items)
        files += item.wrote ? 1 : 0;
    return files;
}
