// The batch as the window runs it (request from the slot and the browser, the worker thread, the
// news handed back to the window's thread), to set against the engine alone in `copy`.
#include "BatchCopy.h"
#include "BenchCommand.h"
#include "SlotBatch.h"
#include "SlotClick.h"

#include <QTextStream>

namespace {
int runSlotCopy(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: mavelor-bench slotcopy SRC DST\n";
        return 2;
    }
    bool ok = false;
    const QStringList names = listedFiles(args.at(0), &ok);
    if (!ok) {
        err << "cannot read " << args.at(0) << '\n';
        return 2;
    }
    // The same click as `copy` plans, run the window's way.
    const SlotClick click{args.at(0), names, args.at(1) + QLatin1Char('/'), QString(), QStringLiteral("0")};
    FakeSlots slots = click.slots();
    FakeBrowser browser = click.browser();

    SlotBatch batch(slots, browser, SlotClick::Slot, false);
    const BatchOutcome& outcome = batch.run();
    if (outcome.failedCount() > 0 || batch.plan().outOfRange) {
        err << batchReport(batch.plan(), outcome) << '\n';
        return 1;
    }
    return 0;
}

BenchCommand slotCopyCommand("slotcopy", "SRC DST", runSlotCopy);
} // namespace
