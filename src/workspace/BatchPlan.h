#pragma once

#include "Result.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Sequence numbers run from 0 to 9999 and are written with four digits.
constexpr int SequenceLimit = 9999;

// The extension of a name: from its rightmost dot to the end, dot included, case kept;
// empty when the name has no dot.
QString nameExtension(const QString& name);

// The value of a sequence number text: at most four decimal digits, empty counting as 0.
// Nothing for any other text (five digits, a sign, blanks, letters).
std::optional<int> sequenceValue(const QString& text);

// A value of 0..9999 as four digits: 7 gives 0007.
QString paddedSequence(int value);

// An entry handed to a batch that is no file to copy (a folder, a FIFO, a name that is gone): it
// takes no number and is reported with the failures.
struct LeftOutSource
{
    QString fullName;
    Result reason;
};

// What one click of an action button, or one drop on a slot, is asked to do.
struct BatchRequest
{
    QString newPath;           // the destination text, used unchanged
    QString oldPath;           // the source folder with a separator appended
    QString fixedPart;         // the slot's fixed part
    QString startNumber;       // the slot's number text
    QStringList selectedNames; // selected entries in the file list's order
    // Files dropped from several folders: each selected name's own folder (separator appended), by
    // position. Empty when every name lies in oldPath, as a click's names do.
    QStringList sourceFolders;
    QList<LeftOutSource> leftOut;
    // The destination's file names when the slot's number was set (found by the look at the folder
    // that set it, or written by the batch that advanced it). A file at a target that is not among
    // them came since, from another window or another computer: not the user's choice to replace.
    // Nothing when not known: every file at a target is replaced, as it always was.
    std::optional<QSet<QString>> namesWhenNumbered;
    // Each item's target as first planned, where the batch was numbered on past files that came since
    // the slot's number was set; else empty.
    QStringList plannedNames;

    QString folderOf(qsizetype i) const { return i < sourceFolders.size() ? sourceFolders.at(i) : oldPath; }
};

// One selected file and the name it gets.
struct BatchItem
{
    QString name;    // entry name in the source folder
    QString folder;  // the source folder with a separator appended
    QString oldName; // source full name: folder + name
    QString newName; // target full name: newPath + fixed part + padded number + extension
    QString extension;
    int number = 0; // its sequence number, 0..9999
};

// The batch as planned from texts alone: the items in file-list order, numbered from the
// slot's number. The plan stops before the first item whose number lies outside 0..9999;
// the names from there on are kept as never-copied sources.
struct BatchPlan
{
    QList<BatchItem> items;
    QStringList notCopied; // full names of selected files beyond the stop
    bool outOfRange = false;
    QString badNumber;                              // the number text that stopped the plan
    QList<LeftOutSource> leftOut;                   // the request's entries that are no files to copy
    std::optional<QSet<QString>> namesWhenNumbered; // as in the request
    QStringList plannedNames;                       // as in the request
};

BatchPlan planBatch(const BatchRequest& request);

// The folder that receives a plan's files; empty for a plan without items.
QString planDestination(const BatchPlan& plan);

// The number text the slot shows after the items up to and including the highest number
// done: that number plus one, plain decimal. With nothing done, the start text unchanged.
QString nextSequenceText(const QString& startNumber, std::optional<int> highestDone);
