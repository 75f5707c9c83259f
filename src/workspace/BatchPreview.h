#pragma once

#include "BatchPlan.h"
#include "MediumKind.h"
#include "SameContent.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// What a look at a planned batch finds for one row, before anything is copied.
namespace PreviewMark {
enum : unsigned
{
    ToTrash = 1,      // a file already has the new name and would go to the Trash
    SameContent = 2,  // the destination folder holds a file with the same bytes
    OutOfRange = 4,   // the number passes the limit: the batch stops before this file
    NameTooLong = 8,  // longer than the destination's file system allows
    NameRefused = 16, // characters the destination's medium refuses
    TooLarge = 32     // larger than the destination's file system holds: the run refuses it
};
}

// One row of a preview: a planned item, or a selected file beyond the range.
struct PreviewRow
{
    QString name;    // the source's entry name
    QString oldName; // its full name
    QString newName; // the target's file name, without folder; empty beyond the range
    qint64 size = -1;
    unsigned marks = 0;
    QString sameAs; // the destination's file with the same bytes
};

// The rows of a plan as they are known from texts alone: the items in order, then the files beyond the
// range (marked so).
QList<PreviewRow> previewRows(const BatchPlan& plan);

// The space a batch takes on its destination, in the medium's allocation units, as the run takes it
// (see BatchMedium::spaceFor). Sizes that cannot be read count nothing.
qint64 spaceNeeded(const BatchPlan& plan, bool move);
// The space the user may still write in a folder, when it can be known: nothing also when the medium
// does not answer within two seconds.
std::optional<qint64> freeSpace(const QString& folder);

// What a look at a plan tells as it goes; called on the thread that looks.
struct PreviewSink
{
    // A row's size and its marks found without reading files (Trash, name, range).
    std::function<void(int row, qint64 size, unsigned marks)> looked;
    // All rows looked at: the space the batch needs, and the bytes the search for twins will read.
    std::function<void(qint64 needed, qint64 toRead)> measured;
    // A row whose twin the destination holds.
    std::function<void(int row, const QString& sameAs)> same;
    // Bytes read so far by the search for twins.
    std::function<void(qint64 read)> reading;
};

// Looks at a planned batch, row by row as previewRows() lists them: first what the names and the
// folders tell, then which files the destination already holds. Returns false when stopped.
bool examineBatch(const BatchPlan& plan, bool move, const PreviewSink& sink, const std::atomic<bool>& stop);

// The request without some of its items (by index in the plan): the rest numbered without gaps.
BatchRequest requestWithout(const BatchRequest& request, const QList<int>& items);
