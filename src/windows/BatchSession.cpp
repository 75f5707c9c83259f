#include "BatchSession.h"

#include "BatchPreview.h"
#include "BatchProgress.h"
#include "FolderBrowser.h"
#include "FolderScan.h"
#include "HostServices.h"
#include "OffThread.h"
#include "SequenceInference.h"
#include "SlotBatch.h"
#include "Texts.h"
#include "Trash.h"
#include "WorkValue.h"

#include <QDateTime>
#include <QThread>

#include <utility>

BatchSession::BatchSession(SessionWindow window) : QObject(window.widget), m_window(std::move(window))
{
    setObjectName(QStringLiteral("BatchSession"));
    // Only a batch that lasts shows its progress window.
    m_progressDelay.setSingleShot(true);
    connect(&m_progressDelay, &QTimer::timeout, this, &BatchSession::showProgress);
}

BatchSession::~BatchSession()
{
    // A window that goes while an undo runs: the undo ends first (a batch's own object waits for its own).
    if (m_undo) {
        m_undo->wait();
        delete m_undo;
    }
}

bool BatchSession::start(int slot, BatchRequest request, BatchPlan plan, Origin origin)
{
    if (m_busy || request.newPath.isEmpty())
        return false;
    m_slot = slot;
    m_request = std::move(request);
    m_plan = std::move(plan);
    m_window.values->NewPath = m_request.newPath;
    m_window.values->OldPath = m_request.oldPath;
    if (origin == Origin::Preview) {
        // The preview has gone: the user works in the window again, and the batch gives the focus back
        // there.
        m_window.widget->activateWindow();
        begin();
        run();
        return true;
    }
    begin();
    // The destination is asked off the window's thread: the window paints meanwhile but takes no input,
    // and a close asked for waits, as during the batch.
    settleNumbering();
    return true;
}

void BatchSession::begin()
{
    m_busy = true;
    m_pause.emplace(m_window.widget);
}

void BatchSession::askDestination(std::function<void()> look, std::function<void()> next)
{
    runWithin(this, std::move(look), *m_window.destinationLimitMs,
              [this, next = std::move(next)](bool ended) {
                  if (ended) {
                      next();
                      return;
                  }
                  m_window.host->messageBox(Texts::destinationNotAnswering(m_request.newPath), MsgBox::OkOnly,
                                            Texts::title());
                  end(QString());
              });
}

void BatchSession::settleNumbering()
{
    struct Looks
    {
        NumberingCheck check;
        BatchRequest onwards;
    };
    const auto looks = std::make_shared<Looks>();
    const auto look = [looks, request = m_request, plan = m_plan] {
        looks->check = checkNumbering(plan);
        if (!looks->check.cameAfter.isEmpty() || !looks->check.typedOver.isEmpty())
            looks->onwards = continueSeries(request);
    };
    askDestination(look, [this, looks] {
        const NumberingCheck& check = looks->check;
        if (check.cameAfter.isEmpty() && check.typedOver.isEmpty())
            return confirmSpace();
        BatchRequest onwards = std::move(looks->onwards);
        // Files that came after the number was set are another's: the batch numbers on after them. Over
        // files that were there when the user typed the number, the user decides.
        if (check.cameAfter.isEmpty()) {
            const int next = sequenceValue(onwards.startNumber).value_or(0);
            if (m_window.host->messageBox(Texts::typedNumberQuestion(check.typedOver, next), MsgBox::YesNo,
                                          Texts::title()) != MsgBox::Yes)
                return confirmSpace();
        } else {
            for (const BatchItem& item : std::as_const(m_plan.items))
                onwards.plannedNames.push_back(item.newName);
        }
        m_request = std::move(onwards);
        m_plan = planBatch(m_request);
        m_window.slots->setNamesWhenNumbered(m_slot, m_request.namesWhenNumbered);
        confirmSpace();
    });
}

void BatchSession::confirmSpace()
{
    if (m_plan.items.isEmpty())
        return run();
    struct Space
    {
        std::optional<qint64> free;
        qint64 needed = 0;
    };
    const auto space = std::make_shared<Space>();
    const bool move = m_window.moves();
    const auto look = [space, plan = m_plan, move] {
        space->free = freeSpace(planDestination(plan));
        if (space->free)
            space->needed = spaceNeeded(plan, move);
    };
    askDestination(look, [this, space, move] {
        if (space->free && space->needed > *space->free &&
            m_window.host->messageBox(
                Texts::spaceQuestion(space->needed, *space->free, m_request.newPath, move), MsgBox::YesNo,
                Texts::title()) != MsgBox::Yes)
            return end(QString());
        run();
    });
}

void BatchSession::run()
{
    m_window.showStatus(Texts::batchRunning());
    // A child while it runs, so that it can be found from outside (tests).
    m_move = m_window.moves();
    m_batch = std::make_unique<SlotBatch>(*m_window.slots, m_slot, m_move, m_request, m_plan,
                                          *m_window.options, this);
    m_clock.start();
    m_place = 0;
    m_count = static_cast<int>(m_plan.items.size());
    m_currentName.clear();
    m_bytesDone = 0;
    m_bytesTotal = 0;
    follow(m_batch.get());
    m_progressDelay.start(*m_window.progressDelayMs);
    // Temporaries older than this batch are an earlier one's left-overs.
    m_startedNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    m_batch->start();
}

void BatchSession::follow(SlotBatch* batch)
{
    // The window shows the file the user waits for, not the last one handed to the workers.
    connect(batch, &SlotBatch::currentChanged, this, [this](int item, int place, int count) {
        m_place = place;
        m_count = count;
        m_currentName = m_plan.items.at(item).name;
        if (m_progress)
            m_progress->setCurrent(m_place, m_count, m_currentName);
    });
    connect(batch, &SlotBatch::progressed, this, [this](qint64 done, qint64 total) {
        m_bytesDone = done;
        m_bytesTotal = total;
        if (m_progress)
            m_progress->setBytes(done, total, m_clock.elapsed());
    });
    connect(batch, &SlotBatch::ended, this, &BatchSession::batchEnded);
}

void BatchSession::keepLastItem(const SlotBatch& batch)
{
    // The window's named workspace values keep the last item's: nothing in the program reads them back,
    // they stay as the window's own record of its last batch. With items side by side the last is the
    // last handed to the workers.
    if (batch.lastStarted() >= 0) {
        const BatchItem& entry = batch.plan().items.at(batch.lastStarted());
        m_window.values->OldName = entry.oldName;
        m_window.values->FileEX = entry.extension;
        m_window.values->EX_Frag = WorkValue::int16(0);
        m_window.values->NewName = entry.newName;
    }
    if (batch.lastEnded() >= 0)
        m_window.values->X =
            WorkValue::int32(batch.outcome().items.at(batch.lastEnded()).state == ItemState::Failed ? 0 : 1);
}

void BatchSession::showProgress()
{
    m_progress = std::make_unique<BatchProgress>(Texts::title(), m_move);
    m_progress->setCurrent(m_place, m_count, m_currentName);
    m_progress->setBytes(m_bytesDone, m_bytesTotal, m_clock.elapsed());
    connect(m_progress.get(), &BatchProgress::cancelClicked, m_batch.get(), &SlotBatch::stop);
    m_progress->centreOn(m_window.widget);
    m_progress->show();
    // Once shown its frame is known: centre the whole window, frame included.
    m_progress->centreOn(m_window.widget);
}

void BatchSession::batchEnded()
{
    m_progressDelay.stop();
    m_progress.reset();
    // The batch goes once its signal has returned.
    SlotBatch* batch = m_batch.release();
    batch->disconnect(this);
    batch->deleteLater();
    keepLastItem(*batch);

    m_window.browser->refreshFiles();
    m_window.showStatus(Texts::batchEnded());
    m_pause.reset();
    // Undo takes back the last batch that did something; one that did nothing leaves nothing to take.
    m_lastBatch = batch->record().didSomething() ? std::make_unique<BatchRecord>(batch->record()) : nullptr;
    m_window.setUndoEnabled(m_lastBatch != nullptr);
    const QString report = Texts::batchReport(batch->plan(), batch->outcome());
    // A destination that did not answer would hold the window as long in a look for left-overs.
    if (batch->outcome().unknownCount() > 0)
        return end(report);
    end(offerLeftOvers(report, leftOverTemporaries(planDestination(batch->plan()), m_startedNs)));
}

QString BatchSession::offerLeftOvers(const QString& report, const QStringList& leftOvers)
{
    if (leftOvers.isEmpty())
        return report;
    const QString question = Texts::leftOverQuestion(leftOvers);
    const bool trash =
        m_window.host->messageBox(report.isEmpty() ? question : report + QStringLiteral("\n\n") + question,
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
    return Texts::leftOversNotTrashed(kept, why);
}

void BatchSession::undo()
{
    if (m_busy || !m_lastBatch)
        return;
    if (m_window.host->messageBox(Texts::undoQuestion(*m_lastBatch), MsgBox::YesNo, Texts::title()) !=
        MsgBox::Yes)
        return;

    m_undoing = std::move(m_lastBatch);
    m_window.setUndoEnabled(false);
    begin();
    // Moving files back across file systems copies them: off the window's thread as well.
    m_undo = QThread::create([this] { m_undone = undoBatch(*m_undoing); });
    connect(m_undo, &QThread::finished, this, &BatchSession::undoEnded);
    m_undo->start();
}

void BatchSession::undoEnded()
{
    m_undo->wait();
    delete m_undo;
    m_undo = nullptr;
    // Files left under their numbers keep the number past them, so the next batch does not meet them.
    if (m_undone.left.isEmpty())
        m_window.slots->setFileNo(m_undoing->slot, m_undoing->numberBefore);
    m_undoing.reset();
    m_window.browser->refreshFiles();
    m_pause.reset();
    end(Texts::undoReport(std::exchange(m_undone, {})));
}

void BatchSession::end(const QString& report)
{
    m_pause.reset();
    if (!report.isEmpty())
        m_window.host->messageBox(report, MsgBox::OkOnly, Texts::title());

    m_busy = false;
    if (m_closePending) {
        // The close asked for meanwhile happens now, from the event loop.
        m_closePending = false;
        QMetaObject::invokeMethod(m_window.widget, &QWidget::close, Qt::QueuedConnection);
    }
    Q_EMIT idle();
}

bool BatchSession::holdClose()
{
    if (!m_busy)
        return false;
    m_closePending = true;
    return true;
}
