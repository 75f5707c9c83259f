#pragma once

#include "BatchCopy.h"
#include "BatchPlan.h"
#include "BatchRun.h"
#include "BatchUndo.h"
#include "FileCopy.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <optional>

class FolderBrowser;
class QThread;
class SlotAccess;

// One batch of a slot: the plan run on a worker thread, the slot's number kept right while it runs,
// and the record for undo. The object belongs to the thread that makes it; the slot is written only
// there. The worker keeps the state of the items as they start and end; this thread reads where it
// stands at the eye's pace, as it reads the byte counts, and its end comes as a queued signal.
class SlotBatch : public QObject
{
    Q_OBJECT
public:
    // Runs a request and the plan made from it as they are (a plan the user has seen runs unchanged).
    // options: how the batch runs; the batch gives it its own stop.
    SlotBatch(SlotAccess& slots, int index, bool move, BatchRequest request, BatchPlan plan,
              const BatchOptions& options, QObject* parent = nullptr);
    // Stops a batch still running and waits for its worker.
    ~SlotBatch() override;

    // What a click on the slot's button would ask now; planBatch() gives the names it would give.
    static BatchRequest makeRequest(const SlotAccess& slots, const FolderBrowser& browser, int index);
    // What a drop of these files on the slot asks: the slot's texts as a click takes them, the files
    // grouped by folder in the order the folders first come, each group in the file list's order.
    // Entries that are no files to copy (folders, FIFOs, devices, names that are gone) are left out
    // and take no number; a name given twice counts once.
    static BatchRequest requestFromFiles(const SlotAccess& slots, int index, const QStringList& fullNames);

    const BatchRequest& request() const { return m_request; }
    const BatchPlan& plan() const { return m_plan; }

    // Starts the plan on a worker thread and returns; once only. The signals below come on this
    // object's thread; at the end the slot shows the number the next file gets, then ended() comes.
    void start();
    // Asks the running batch to stop; the file under way is abandoned. From any thread.
    void stop() { m_stop->store(true, std::memory_order_relaxed); }

    const BatchOutcome& outcome() const { return m_outcome; }
    const BatchRecord& record() const { return m_record; }
    // Once ended: the last item handed to the workers, and the last that ended; -1 for none.
    int lastStarted() const { return m_lastStarted; }
    int lastEnded() const { return m_endOrder.isEmpty() ? -1 : m_endOrder.last(); }

Q_SIGNALS:
    // The file the user waits for: the lowest item under way, its place in the run and the count.
    // Items handed to the workers ahead of it do not move it on.
    void currentChanged(int item, int place, int count);
    void progressed(qint64 done, qint64 total);
    // The batch has ended: outcome() and record() are final.
    void ended();

private:
    // Where the batch stands, as the worker last left it.
    struct Standing
    {
        std::optional<int> lowest; // the lowest number under way
        std::optional<int> highestEnded;
        std::optional<std::pair<int, int>> current; // the lowest item under way and its place
        int count = 0;
    };
    // The worker's side: the items as they start and end.
    void onStarting(int item, int place, int count);
    void onFinished(int item, const ItemOutcome& outcome);
    void publish();
    void onEnded();
    void keepRecord();
    void showNews();
    void showBytes();
    void showNumber(const Standing& standing);

    SlotAccess& m_slots;
    const int m_index;
    const bool m_move;
    BatchOptions m_options;
    BatchRequest m_request;
    BatchPlan m_plan;
    BatchOutcome m_outcome;
    BatchRecord m_record;
    // Shared with the workers, which may outlive the batch.
    const std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<BatchRun> m_run; // while it runs; its byte counts are read from here
    QThread* m_worker = nullptr;     // while it runs
    // What the batch shows follows it at the eye's pace: a file a second asks as little of this thread
    // as a thousand.
    QTimer m_showClock;

    // The worker's while it runs. Items under way by their numbers (item, place in the run); the
    // highest number that ended is kept here only: the slot's number and the progress window follow
    // them.
    std::multimap<int, std::pair<int, int>> m_inFlight;
    std::optional<int> m_highestEnded;
    int m_count = 0;
    int m_lastStarted = -1;
    QList<int> m_endOrder;
    // Shared: the worker writes it after each item, this thread reads it.
    mutable QMutex m_standingLock;
    Standing m_standing;

    // This thread's.
    std::optional<int> m_current;
    std::optional<std::pair<qint64, qint64>> m_bytesShown;
    QString m_shownNumber;
};
