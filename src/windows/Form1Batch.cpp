// The batch copy behind the action buttons, and its undo: the window's part of them.
#include "Form1.h"

#include "BatchPreview.h"
#include "BatchProgress.h"
#include "FolderScan.h"
#include "HostServices.h"
#include "InputPause.h"
#include "Paths.h"
#include "SequenceInference.h"
#include "SlotBatch.h"
#include "Texts.h"
#include "Trash.h"
#include "ui/FileList.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <limits>
#include <memory>

namespace {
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

    FileCNT = countValue(File1->count() - 1);
    NewPath = CopyPath[Index]->text();
    OldPath = Paths::withSeparator(dirPath());

    BatchRequest request = SlotBatch::makeRequest(*this, *this, Index);
    BatchPlan plan = planBatch(request);
    if (!prepareBatch(Index, request, plan))
        return;
    runSlotBatch(Index, std::move(request), std::move(plan));
}

bool Form1::settleNumbering(int Index, BatchRequest& request, BatchPlan& plan)
{
    struct Looks
    {
        NumberingCheck check;
        BatchRequest onwards;
    };
    const auto looks = std::make_shared<Looks>();
    const bool answered = askDestination(request, [looks, request, plan] {
        looks->check = checkNumbering(plan);
        if (!looks->check.cameAfter.isEmpty() || !looks->check.typedOver.isEmpty())
            looks->onwards = continueSeries(request);
    });
    if (!answered)
        return false;
    const NumberingCheck& check = looks->check;
    if (check.cameAfter.isEmpty() && check.typedOver.isEmpty())
        return true;
    BatchRequest onwards = std::move(looks->onwards);
    // Files that came after the number was set are another's: the batch numbers on after them. Over
    // files that were there when the user typed the number, the user decides.
    if (check.cameAfter.isEmpty()) {
        const int next = sequenceValue(onwards.startNumber).value_or(0);
        if (m_host.messageBox(Texts::typedNumberQuestion(check.typedOver, next), MsgBox::YesNo,
                              Texts::title()) != MsgBox::Yes)
            return true;
    } else {
        for (const BatchItem& item : std::as_const(plan.items))
            onwards.plannedNames.push_back(item.newName);
    }
    request = std::move(onwards);
    plan = planBatch(request);
    setNamesWhenNumbered(Index, request.namesWhenNumbered);
    return true;
}

bool Form1::prepareBatch(int Index, BatchRequest& request, BatchPlan& plan)
{
    // The destination is asked off this thread: the window paints meanwhile but takes no input, and a
    // close asked for waits, as during the batch.
    m_batchRunning = true;
    InputPause pause(this);
    const bool ready = settleNumbering(Index, request, plan) && confirmSpace(request, plan);
    pause.end();
    m_batchRunning = false;
    if (!ready)
        endLongCommand(QString());
    return ready;
}

void Form1::runSlotBatch(int Index, BatchRequest request, BatchPlan plan)
{
    if (m_batchRunning || request.newPath.isEmpty())
        return;

    m_batchRunning = true;
    InputPause pause(this);
    setStatusCaption(Texts::batchRunning());

    // A child while it runs, so that it can be found from outside (tests).
    SlotBatch batch(*this, Index, DelCheck->isChecked(), std::move(request), std::move(plan), batchOptions,
                    this);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<BatchProgress> progress;
    int place = 0;
    int count = static_cast<int>(batch.plan().items.size());
    QString currentName;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;

    // Only a batch that lasts shows its progress window.
    QTimer showProgress;
    showProgress.setSingleShot(true);
    connect(&showProgress, &QTimer::timeout, this, [&] {
        progress = std::make_unique<BatchProgress>(Texts::title());
        progress->setCurrent(place, count, currentName);
        progress->setBytes(bytesDone, bytesTotal, clock.elapsed());
        connect(progress.get(), &BatchProgress::cancelClicked, &batch, &SlotBatch::stop);
        progress->centreOn(this);
        progress->show();
        // Once shown its frame is known: centre the whole window, frame included.
        progress->centreOn(this);
    });
    showProgress.start(batchProgressDelayMs);

    // The window's named workspace values follow each item and keep the last one's after the batch:
    // nothing in the program reads them back, they stay as the window's own record of its last batch.
    // With items side by side the last is the last handed to the workers.
    connect(&batch, &SlotBatch::itemStarting, this, [&](int item, int, int) {
        const BatchItem& entry = batch.plan().items.at(item);
        OldName = entry.oldName;
        FileEX = entry.extension;
        EX_Frag = WorkValue::int16(0);
        NewName = entry.newName;
    });
    // The window shows the file the user waits for, not the last one handed to the workers.
    connect(&batch, &SlotBatch::currentChanged, this, [&](int item, int placeInRun, int itemCount) {
        place = placeInRun;
        count = itemCount;
        currentName = batch.plan().items.at(item).name;
        if (progress)
            progress->setCurrent(place, count, currentName);
    });
    connect(&batch, &SlotBatch::itemFinished, this, [&](int, const ItemOutcome& outcome) {
        X = WorkValue::int32(outcome.state == ItemState::Failed ? 0 : 1);
    });
    connect(&batch, &SlotBatch::progressed, this, [&](qint64 done, qint64 total) {
        bytesDone = done;
        bytesTotal = total;
        if (progress)
            progress->setBytes(done, total, clock.elapsed());
    });

    // Temporaries older than this batch are an earlier one's left-overs.
    const qint64 startedNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    const BatchOutcome& outcome = batch.run();
    showProgress.stop();
    progress.reset();

    File1->refresh();
    setStatusCaption(Texts::batchEnded());
    pause.end();

    // Undo takes back the last batch that did something; one that did nothing leaves nothing to take.
    m_lastBatch = batch.record().didSomething() ? std::make_unique<BatchRecord>(batch.record()) : nullptr;
    mUndo->setEnabled(m_lastBatch != nullptr);

    QString report = Texts::batchReport(batch.plan(), outcome);
    // A destination that did not answer would hold the window as long in a look for left-overs.
    const QStringList leftOvers = outcome.unknownCount() > 0
                                      ? QStringList()
                                      : leftOverTemporaries(planDestination(batch.plan()), startedNs);
    if (!leftOvers.isEmpty()) {
        const QString question = Texts::leftOverQuestion(leftOvers);
        const bool trash =
            m_host.messageBox(report.isEmpty() ? question : report + QStringLiteral("\n\n") + question,
                              MsgBox::YesNo, Texts::title()) == MsgBox::Yes;
        QStringList kept;
        QList<Result> why;
        for (const QString& name : trash ? leftOvers : QStringList()) {
            const FileResult result = moveToTrash(name);
            if (!result.ok()) {
                kept << name;
                why << result;
            }
        }
        report = Texts::leftOversNotTrashed(kept, why);
    }
    endLongCommand(report);
}

void Form1::mUndo_Click()
{
    if (m_batchRunning || !m_lastBatch)
        return;
    if (m_host.messageBox(Texts::undoQuestion(*m_lastBatch), MsgBox::YesNo, Texts::title()) != MsgBox::Yes)
        return;

    const std::unique_ptr<BatchRecord> record = std::move(m_lastBatch);
    mUndo->setEnabled(false);
    m_batchRunning = true;
    InputPause pause(this);

    // Moving files back across file systems copies them: off the window's thread as well.
    UndoOutcome outcome;
    runOffThread([&] { outcome = undoBatch(*record); });
    // Files left under their numbers keep the number past them, so the next batch does not meet them.
    if (outcome.left.isEmpty())
        setFileNo(record->slot, record->numberBefore);

    File1->refresh();
    pause.end();
    endLongCommand(Texts::undoReport(outcome));
}

void Form1::endLongCommand(const QString& report)
{
    if (!report.isEmpty())
        m_host.messageBox(report, MsgBox::OkOnly, Texts::title());

    m_batchRunning = false;
    if (m_closePending) {
        // The close asked for meanwhile happens now, from the event loop.
        m_closePending = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}
