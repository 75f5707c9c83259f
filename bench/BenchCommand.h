#pragma once

#include <QStringList>

#include <functional>

// A subcommand of mavelor-bench: `mavelor-bench NAME ARGS...`. Each bench file registers its own.
using BenchFunction = std::function<int(const QStringList& args)>;

struct BenchCommand
{
    BenchCommand(const char* name, const char* usage, BenchFunction run);
};

struct BenchEntry
{
    QString name;
    QString usage;
    BenchFunction run;
};
QList<BenchEntry>& benchCommands();
