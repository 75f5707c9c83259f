#pragma once

#include "BatchRun.h"
#include "SlotClick.h"

#include <QTextStream>

#include <algorithm>
#include <optional>

// The files of SRC of the batch commands' SRC DST, in the file list's order. Nothing, after saying
// why on stderr, when the arguments are wrong or SRC cannot be read.
inline std::optional<QStringList> sourceFiles(const QString& command, const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: mavelor-bench " << command << " SRC DST\n";
        return std::nullopt;
    }
    std::optional<QStringList> names = listedFiles(args.at(0));
    if (!names)
        err << "cannot read " << args.at(0) << '\n';
    return names;
}

// SRC DST of the batch commands as one click on a slot: every file of SRC selected in the file list's
// order, numbered from 0 into DST.
inline std::optional<SlotClick> folderClick(const QString& command, const QStringList& args)
{
    const std::optional<QStringList> names = sourceFiles(command, args);
    if (!names)
        return std::nullopt;
    return SlotClick{args.at(0), *names, args.at(1) + QLatin1Char('/'), QString(), QStringLiteral("0")};
}

// The batch as the program runs it: the machine's workers, or MAVELOR_BATCH_WORKERS as the program
// reads it at its start.
inline BatchOptions benchOptions()
{
    BatchOptions options;
    bool given = false;
    const int workers = qEnvironmentVariableIntValue("MAVELOR_BATCH_WORKERS", &given);
    if (given && workers > 0)
        options.workers = std::min(workers, 64);
    return options;
}
