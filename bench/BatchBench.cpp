// Copying and moving every file of a folder through the batch engine, to set against cp and mv.
#include "BatchCopy.h"
#include "BenchCommand.h"
#include "FolderClick.h"
#include "Texts.h"

#include <QTextStream>

namespace {
int runFolder(const QStringList& args, bool move)
{
    const std::optional<SlotClick> click =
        folderClick(move ? QStringLiteral("move") : QStringLiteral("copy"), args);
    if (!click)
        return 2;
    const BatchPlan plan = click->plan();
    const BatchOutcome outcome = runBatch(plan, move);
    if (outcome.failedCount() > 0 || plan.outOfRange) {
        QTextStream(stderr) << Texts::batchReport(plan, outcome) << '\n';
        return 1;
    }
    return 0;
}

BenchCommand copyCommand("copy", "SRC DST", [](const QStringList& args) { return runFolder(args, false); });
BenchCommand moveCommand("move", "SRC DST", [](const QStringList& args) { return runFolder(args, true); });
} // namespace
