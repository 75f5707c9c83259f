// The batch as the window runs it (request from the slot and the browser, the worker thread, the
// news handed back to the window's thread), to set against the engine alone in `copy`.
#include "BatchRun.h"
#include "BenchCommand.h"
#include "FolderClick.h"
#include "SlotBatch.h"
#include "Texts.h"

#include <QTextStream>

namespace {
int runSlotCopy(const QStringList& args)
{
    // The same click as `copy` plans, run the window's way.
    const std::optional<SlotClick> click = folderClick(QStringLiteral("slotcopy"), args);
    if (!click)
        return 2;
    FakeSlots slots = click->slots();
    FakeBrowser browser = click->browser();
    SlotBatch batch(slots, SlotClick::Slot, false, SlotBatch::makeRequest(slots, browser, SlotClick::Slot),
                    click->plan(), benchOptions());
    const BatchOutcome& outcome = runToEnd(batch);
    if (outcome.failedCount() > 0 || batch.plan().outOfRange) {
        QTextStream(stderr) << Texts::batchReport(batch.plan(), outcome) << '\n';
        return 1;
    }
    return 0;
}

BenchCommand slotCopyCommand("slotcopy", "SRC DST", runSlotCopy);
} // namespace
