// Copying and moving every file of a folder through the batch engine, to set against cp and mv.
#include "BatchRun.h"
#include "BenchCommand.h"
#include "FolderClick.h"
#include "Texts.h"

#include <QElapsedTimer>
#include <QTextStream>

namespace {
// With timed, prints the nanoseconds from the click to the end of the batch: what a user of the open
// window waits for, without the process start-up that a whole-process timing also counts.
int runFolder(const QString& command, const QStringList& args, bool move, bool timed)
{
    const std::optional<SlotClick> click = folderClick(command, args);
    if (!click)
        return 2;
    QElapsedTimer clock;
    clock.start();
    const BatchPlan plan = click->plan();
    const BatchOutcome outcome = runBatch(plan, move, benchOptions());
    const qint64 elapsed = clock.nsecsElapsed();
    if (outcome.failedCount() > 0 || plan.outOfRange) {
        QTextStream(stderr) << Texts::batchReport(plan, outcome) << '\n';
        return 1;
    }
    if (timed)
        QTextStream(stdout) << elapsed << '\n';
    return 0;
}

BenchCommand copyCommand("copy", "SRC DST", [](const QStringList& args) {
    return runFolder(QStringLiteral("copy"), args, false, false);
});
BenchCommand moveCommand("move", "SRC DST", [](const QStringList& args) {
    return runFolder(QStringLiteral("move"), args, true, false);
});
BenchCommand timedMoveCommand("timedmove", "SRC DST (prints the batch's own time in ns)",
                              [](const QStringList& args) {
                                  return runFolder(QStringLiteral("timedmove"), args, true, true);
                              });
} // namespace
