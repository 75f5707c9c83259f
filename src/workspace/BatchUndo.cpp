#include "BatchUndo.h"

#include "Trash.h"
#include "TrashRestore.h"

#include <QDir>
#include <QSet>

#include <cerrno>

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
        const bool restore = !item.trashed.isEmpty();
        if (item.wrote) {
            const std::optional<FileStamp> now = fileStamp(item.target);
            if (!now) {
                leave(item.target, Result::failure(Fault::GoneSinceBatch, ENOENT, item.target));
                continue;
            }
            if (!isUnchanged(item.written, *now, item.target)) {
                leave(item.target, Result::failure(Fault::ChangedSinceBatch));
                continue;
            }
        }
        // Checked before the copy goes: once it is gone, the file it replaced must come back.
        if (restore) {
            if (Result inTrash = checkInTrash(item.trashed, item.target); !inTrash.ok()) {
                inTrash.path = item.trashed.path;
                leave(item.target, inTrash.because(Fault::NotRestored));
                continue;
            }
        }
        if (item.wrote) {
            // A moved file, and a copy that is the only one of its content (the batch wrote over its
            // source, or the source is gone since), go back under the source's name; only a copy
            // whose source still lies beside it goes to the Trash. A source's name that leads to the
            // file itself (another letter case where case is ignored) is free for the way back: the
            // move back renames as the batch did.
            const bool sourceThere =
                fileStamp(item.source).has_value() && !isSameFile(item.target, item.source);
            const bool backToSource =
                record.move || written.contains(QDir::cleanPath(item.source)) || !sourceThere;
            FileResult done;
            if (backToSource) {
                if (sourceThere) {
                    leave(item.target, Result::failure(Fault::OriginalNameTaken, EEXIST, item.source));
                    continue;
                }
                done = moveFile(item.target, item.source, ExistingTarget::Refuse);
            } else {
                // Changed since it was copied, the source no longer holds what the copy does: the
                // copy is all there is of the earlier content.
                const std::optional<FileStamp> source = contentStamp(item.source);
                if (!source || !isUnchanged(item.sourceRead, *source, item.source)) {
                    leave(item.target, Result::failure(Fault::SourceChangedSinceBatch, 0, item.source));
                    continue;
                }
                done = moveToTrash(item.target);
            }
            if (!done.ok()) {
                leave(item.target, done);
                continue;
            }
            ++outcome.undone;
        }
        if (restore) {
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
