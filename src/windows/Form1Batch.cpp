// The batch copy behind the action buttons.
#include "Form1.h"

#include "BatchCopy.h"
#include "BatchPlan.h"
#include "BatchProgress.h"
#include "HostServices.h"
#include "Paths.h"
#include "ui/FileList.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <limits>
#include <memory>

namespace {
// Events are taken at most this often: enough to paint and to see the cancel button, without
// spending the time of small files on repainting.
constexpr qint64 PumpIntervalMs = 20;

WorkValue countValue(int value)
{
    if (value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max())
        return WorkValue::int16(static_cast<qint16>(value));
    // Folders of more than 32767 files do not fit the 16-bit value.
    return WorkValue::int32(value);
}
} // namespace

void Form1::StartRen_Click(int Index)
{
    if (m_batchRunning || CopyPath[Index]->text().isEmpty())
        return;

    m_batchRunning = true;
    setEnabled(false);
    setStatusCaption(QStringLiteral("変換中"));

    const int count = File1->count();
    FileCNT = countValue(count - 1);
    NewPath = CopyPath[Index]->text();
    OldPath = Paths::withSeparator(dirPath());

    BatchRequest request;
    request.newPath = NewPath.toText();
    request.oldPath = OldPath.toText();
    request.fixedPart = File_Name[Index]->text();
    request.startNumber = File_No[Index]->text();
    // selectedRows() is in list order, so files are numbered as listed, not as clicked.
    for (const int row : File1->selectedRows()) {
        if (row < count)
            request.selectedNames.push_back(File1->nameAt(row));
    }
    const BatchPlan plan = planBatch(request);
    const bool move = DelCheck->isChecked();

    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sincePump;
    std::unique_ptr<BatchProgress> progress;
    int place = 0;
    QString currentName;
    std::optional<int> highest;

    auto keepAlive = [&] {
        if (!progress && clock.elapsed() >= batchProgressDelayMs) {
            progress = std::make_unique<BatchProgress>(QStringLiteral("Mavelor"));
            progress->setCurrent(place, static_cast<int>(plan.items.size()), currentName);
            progress->adjustSize();
            progress->move(geometry().center() - progress->rect().center());
            progress->show();
        }
        if (!sincePump.isValid() || sincePump.elapsed() >= PumpIntervalMs) {
            QCoreApplication::processEvents();
            sincePump.start();
        }
    };

    BatchCallbacks callbacks;
    callbacks.starting = [&](int item, int placeInRun, int itemCount) {
        const BatchItem& entry = plan.items.at(item);
        File_No[Index]->setText(paddedSequence(entry.number));
        OldName = entry.oldName;
        FileEX = entry.extension;
        EX_Frag = WorkValue::int16(0);
        NewName = entry.newName;
        place = placeInRun;
        currentName = entry.name;
        if (progress)
            progress->setCurrent(place, itemCount, currentName);
        keepAlive();
    };
    callbacks.finished = [&](int item, const ItemOutcome& outcome) {
        X = WorkValue::int32(outcome.state == ItemState::Failed ? 0 : 1);
        const int number = plan.items.at(item).number;
        if (!highest || number > *highest)
            highest = number;
        File_No[Index]->setText(nextSequenceText(request.startNumber, highest));
        keepAlive();
    };
    callbacks.progress = [&](qint64, qint64) { keepAlive(); };
    callbacks.stopRequested = [&] { return progress && progress->cancelRequested(); };

    const BatchOutcome outcome = runBatch(plan, move, callbacks);
    File_No[Index]->setText(nextSequenceText(request.startNumber, outcome.highestNumber));
    progress.reset();

    File1->refresh();
    setStatusCaption(QStringLiteral("変換終了"));
    setEnabled(true);

    const QString report = batchReport(plan, outcome);
    if (!report.isEmpty())
        m_host.messageBox(report, MsgBox::OkOnly, QStringLiteral("Mavelor"));

    m_batchRunning = false;
    if (m_closePending) {
        // The close asked for during the batch happens now, from the event loop.
        m_closePending = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}
