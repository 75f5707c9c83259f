// Copying and moving every file of a folder through the batch engine, to set against cp and mv.
#include "BatchCopy.h"
#include "BenchCommand.h"
#include "SlotClick.h"

#include <QTextStream>

namespace {
int runFolder(const QStringList& args, bool move)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: mavelor-bench " << (move ? "move" : "copy") << " SRC DST\n";
        return 2;
    }
    bool ok = false;
    const QStringList names = listedFiles(args.at(0), &ok);
    if (!ok) {
        err << "cannot read " << args.at(0) << '\n';
        return 2;
    }

    // Every file selected and numbered from 0 into DST, planned as a click on a slot's button would.
    const BatchPlan plan =
        SlotClick{args.at(0), names, args.at(1) + QLatin1Char('/'), QString(), QStringLiteral("0")}.plan();
    const BatchOutcome outcome = runBatch(plan, move);
    if (outcome.failedCount() > 0 || plan.outOfRange) {
        err << batchReport(plan, outcome) << '\n';
        return 1;
    }
    return 0;
}

BenchCommand copyCommand("copy", "SRC DST", [](const QStringList& args) { return runFolder(args, false); });
BenchCommand moveCommand("move", "SRC DST", [](const QStringList& args) { return runFolder(args, true); });
} // namespace
