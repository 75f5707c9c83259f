#pragma once

#include "FakeBrowser.h"
#include "FakeSlots.h"
#include "FolderScan.h"
#include "NaturalOrder.h"
#include "SlotBatch.h"

#include <QEventLoop>
#include <QString>
#include <QStringList>

#include <optional>

// One click on a slot's button without a window: the slot's texts and the file list beside it as plain
// values. The request and the plan come from the window's own code, so a test or a bench of the engine
// runs what a click would run.
struct SlotClick
{
    QString folder;       // the folder list's folder
    QStringList selected; // the file list's entries, every one selected, in list order
    QString destination;  // the slot's destination text, used as it stands
    QString fixedPart;    // the slot's fixed part
    QString number;       // the slot's number text

    // The slot row these texts fill, and the file list.
    static constexpr int Slot = 0;
    FakeSlots slots() const
    {
        FakeSlots row;
        row.paths[Slot] = destination;
        row.names[Slot] = fixedPart;
        row.numbers[Slot] = number;
        return row;
    }
    FakeBrowser browser() const
    {
        FakeBrowser list;
        list.folder = folder;
        list.names = selected;
        list.selectAll();
        return list;
    }

    BatchPlan plan() const { return planBatch(SlotBatch::makeRequest(slots(), browser(), Slot)); }
};

// Starts a batch and waits for its end in an event loop of the caller's own, as the program's would.
inline const BatchOutcome& runToEnd(SlotBatch& batch)
{
    QEventLoop loop;
    QObject::connect(&batch, &SlotBatch::ended, &loop, &QEventLoop::quit);
    batch.start();
    loop.exec();
    return batch.outcome();
}

// The files of a folder as the file list shows them: one scan, in natural order. Nothing when the
// folder cannot be read.
inline std::optional<QStringList> listedFiles(const QString& folder)
{
    std::optional<QStringList> names = scanFolder(folder, EntryKind::Files);
    if (names)
        sortNatural(*names);
    return names;
}
