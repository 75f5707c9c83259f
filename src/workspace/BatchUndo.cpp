#include "BatchUndo.h"

#include "Trash.h"
#include "TrashRestore.h"

#include <QSet>

#include <cerrno>

UndoOutcome undoBatch(const BatchRecord& record)
{
    UndoOutcome outcome;
    auto leave = [&](const QString& name, const Result& why) { outcome.left.push_back({name, why}); };
    QSet<QString> targets;
    for (const BatchRecordItem& item : record.items)
        targets.insert(item.target);

    // Last done, first undone: a name freed by a later item is what an earlier one needs back.
    for (auto it = record.items.crbegin(); it != record.items.crend(); ++it) {
        const BatchRecordItem& item = *it;
        if (item.wrote) {
            const std::optional<FileStamp> now = fileStamp(item.target);
            if (now && *now != item.written) {
                leave(item.target, Result::failure(Fault::ChangedSinceBatch));
                continue;
            }
            if (now) {
                // A copy whose source another item of the batch replaced holds that source's only
                // content: it goes back under the source's name, as a moved file does.
                const bool backToSource =
                    record.move || (targets.contains(item.source) && !fileStamp(item.source));
                FileResult done;
                if (backToSource) {
                    if (fileStamp(item.source)) {
                        leave(item.target, Result::failure(Fault::OriginalNameTaken, EEXIST, item.source));
                        continue;
                    }
                    done = moveFile(item.target, item.source, ExistingTarget::Refuse);
                } else {
                    done = moveToTrash(item.target);
                }
                if (!done.ok()) {
                    leave(item.target, done);
                    continue;
                }
                ++outcome.undone;
            }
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
