// Copying and moving every file of a folder through the batch engine, to set against cp and mv:
// numbered as a click numbers them, or with --keep-names under their own names as cp and mv keep them.
#include "BatchRun.h"
#include "BenchCommand.h"
#include "EngineHooks.h"
#include "FolderClick.h"
#include "Texts.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <atomic>

namespace {
// SRC DST as cp and mv take them: every file of SRC under its own name in DST, through the same
// engine as a click, so that the engine is set against cp and mv case by case.
std::optional<BatchPlan> keepNamesPlan(const QString& command, const QStringList& args)
{
    const std::optional<QStringList> names = sourceFiles(command, args);
    if (!names)
        return std::nullopt;
    BatchPlan plan;
    for (const QString& name : *names) {
        BatchItem item;
        item.name = name;
        item.oldName = args.at(0) + QLatin1Char('/') + name;
        item.newName = args.at(1) + QLatin1Char('/') + name;
        item.extension = nameExtension(name);
        item.number = static_cast<int>(plan.items.size());
        plan.items.push_back(item);
    }
    return plan;
}

// With timed, prints the nanoseconds from the click to the end of the batch: what a user of the open
// window waits for, without the process start-up that a whole-process timing also counts.
int runFolder(const QString& command, QStringList args, bool move, bool timed)
{
    const bool keepNames = !args.isEmpty() && args.first() == QLatin1String("--keep-names");
    if (keepNames)
        args.removeFirst();
    std::optional<SlotClick> click;
    std::optional<BatchPlan> kept;
    if (keepNames) {
        kept = keepNamesPlan(command, args);
        if (!kept)
            return 2;
    } else {
        click = folderClick(command, args);
        if (!click)
            return 2;
    }
    QElapsedTimer clock;
    clock.start();
    const BatchPlan plan = keepNames ? *kept : click->plan();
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

// SRC DST: moves every file of SRC into DST, another file system, and prints what reading the copies
// back took: from each file's copy on the medium to its last piece read back, summed over the files,
// and the batch as a whole, in ns.
int runReadBackPhases(const QStringList& args)
{
    const std::optional<SlotClick> click = folderClick(QStringLiteral("readback"), args);
    if (!click)
        return 2;
    const BatchPlan plan = click->plan();
    QHash<QString, qint64> sizes;
    for (const BatchItem& item : plan.items)
        sizes.insert(item.oldName, QFileInfo(item.oldName).size());
    // The hook and the pieces of one item come on the worker that runs it.
    thread_local QElapsedTimer readBack;
    std::atomic<qint64> readBackNs{0};
    std::atomic<int> readBacks{0};
    BatchOptions options = benchOptions();
    engineHooks().readingBack = [](const QByteArray&) { readBack.start(); };
    options.onPiece = [&](const QString& source, qint64 done) {
        if (readBack.isValid() && done == 2 * sizes.value(source)) {
            readBackNs += readBack.nsecsElapsed();
            ++readBacks;
            readBack.invalidate();
        }
    };
    QElapsedTimer clock;
    clock.start();
    const BatchOutcome outcome = runBatch(plan, true, options);
    const qint64 elapsed = clock.nsecsElapsed();
    engineHooks() = EngineHooks();
    if (outcome.failedCount() > 0) {
        QTextStream(stderr) << Texts::batchReport(plan, outcome) << '\n';
        return 1;
    }
    QTextStream(stdout) << readBackNs.load() << ' ' << readBacks.load() << ' ' << elapsed << ' '
                        << std::min<qsizetype>(batchWorkers(options.workers, args.at(1)), plan.items.size())
                        << '\n';
    return 0;
}

BenchCommand copyCommand("copy", "[--keep-names] SRC DST", [](const QStringList& args) {
    return runFolder(QStringLiteral("copy"), args, false, false);
});
BenchCommand moveCommand("move", "[--keep-names] SRC DST", [](const QStringList& args) {
    return runFolder(QStringLiteral("move"), args, true, false);
});
BenchCommand timedMoveCommand("timedmove", "[--keep-names] SRC DST (prints the batch's own time in ns)",
                              [](const QStringList& args) {
                                  return runFolder(QStringLiteral("timedmove"), args, true, true);
                              });
BenchCommand readBackCommand("readback",
                             "SRC DST (a move to another file system; prints the ns of reading back summed "
                             "over the files, the files read back, the batch's ns and its workers)",
                             runReadBackPhases);
} // namespace
