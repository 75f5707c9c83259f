// Copying and moving every file of a folder through the batch engine, to set against cp and mv.
#include "BatchCopy.h"
#include "BenchCommand.h"
#include "FolderScan.h"
#include "NaturalOrder.h"
#include "Texts.h"

#include <QTextStream>

namespace {
int runFolder(const QStringList& args, bool move)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: mavelor-bench " << (move ? "move" : "copy") << " SRC DST\n";
        return 2;
    }
    std::optional<QStringList> read = scanFolder(args.at(0), EntryKind::Files);
    if (!read) {
        err << "cannot read " << args.at(0) << '\n';
        return 2;
    }
    QStringList names = std::move(*read);
    sortNatural(names);

    // Same names in DST: the plan the window would make, minus the renumbering.
    const QString from = args.at(0) + QLatin1Char('/');
    const QString to = args.at(1) + QLatin1Char('/');
    BatchPlan plan;
    plan.items.reserve(names.size());
    for (const QString& name : names) {
        BatchItem item;
        item.name = name;
        item.oldName = from + name;
        item.newName = to + name;
        item.extension = nameExtension(name);
        plan.items.push_back(std::move(item));
    }
    const BatchOutcome outcome = runBatch(plan, move);
    if (outcome.failedCount() > 0) {
        err << Texts::batchReport(plan, outcome) << '\n';
        return 1;
    }
    return 0;
}

BenchCommand copyCommand("copy", "SRC DST", [](const QStringList& args) { return runFolder(args, false); });
BenchCommand moveCommand("move", "SRC DST", [](const QStringList& args) { return runFolder(args, true); });
} // namespace
