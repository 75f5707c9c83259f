#pragma once

#include <QStringList>

#include <functional>

// A subcommand of mavelor-bench: `mavelor-bench NAME ARGS...`. Each bench file registers its own.
using BenchFunction = std::function<int(const QStringList& args)>;

// A command that needs widgets runs under a headless QApplication; the others start only QtCore,
// so that process start-up does not weigh on file benchmarks.
struct BenchCommand
{
    BenchCommand(const char* name, const char* usage, BenchFunction run, bool needsWidgets = false);
};

struct BenchEntry
{
    QString name;
    QString usage;
    BenchFunction run;
    bool needsWidgets;
};
QList<BenchEntry>& benchCommands();
