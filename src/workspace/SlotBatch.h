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

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class FolderBrowser;
class SlotAccess;

// Runs work on a worker thread and returns when it has ended; the calling thread handles its events
// meanwhile (a window stays painted and answers).
void runOffThread(const std::function<void()>& work);

// One click of a slot's action button: the request built from the slot and the folder browser, the
// plan run on a worker thread, the slot's number kept right while it runs, and the record for undo.
// The object belongs to the thread that makes it; the slot is written only there.
class SlotBatch : public QObject
{
    Q_OBJECT
public:
    // options: how the batch runs; the batch gives it its own stop.
    SlotBatch(SlotAccess& slots, FolderBrowser& browser, int index, bool move, const BatchOptions& options,
              QObject* parent = nullptr);
    // Runs a request and the plan made from it as they are (a plan the user has seen runs unchanged).
    SlotBatch(SlotAccess& slots, int index, bool move, BatchRequest request, BatchPlan plan,
              const BatchOptions& options, QObject* parent = nullptr);
    ~SlotBatch() override;

    // What a click on the slot's button would ask now, and the names it would give: a preview is one call.
    static BatchRequest makeRequest(const SlotAccess& slots, const FolderBrowser& browser, int index);
    static BatchPlan preview(const SlotAccess& slots, const FolderBrowser& browser, int index);
    // What a drop of these files on the slot asks: the slot's texts as a click takes them, the files
    // grouped by folder in the order the folders first come, each group in the file list's order.
    // Entries that are no files to copy (folders, FIFOs, devices, names that are gone) are left out
    // and take no number; a name given twice counts once.
    static BatchRequest requestFromFiles(const SlotAccess& slots, int index, const QStringList& fullNames);

    const BatchRequest& request() const { return m_request; }
    const BatchPlan& plan() const { return m_plan; }

    // Runs the plan on a worker thread and returns when it has ended. The signals below come on this
    // object's thread meanwhile; at the end the slot shows the number the next file gets.
    const BatchOutcome& run();
    // Asks the running batch to stop; the file under way is abandoned. From any thread.
    void stop() { m_stop->store(true, std::memory_order_relaxed); }

    const BatchOutcome& outcome() const { return m_outcome; }
    const BatchRecord& record() const { return m_record; }

Q_SIGNALS:
    void itemStarting(int item, int place, int count);
    void itemFinished(int item, const ItemOutcome& outcome);
    // The file the user waits for: the lowest item under way, its place in the run and the count.
    // Items handed to the workers ahead of it do not move it on.
    void currentChanged(int item, int place, int count);
    void progressed(qint64 done, qint64 total);

private:
    struct Event
    {
        enum Kind
        {
            Starting,
            Finished
        } kind;
        int item;
        int place;
        int count;
        ItemOutcome outcome;
    };
    // Worker side: queue an event for this object's thread.
    void post(Event event);
    // This object's thread: take what the worker reported, in order.
    void drain();
    void showNumber();
    void showCurrent();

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
    std::unique_ptr<BatchRun> m_run; // while run() runs; its byte counts are read from here

    // Shared with the worker.
    QMutex m_mutex;
    QList<Event> m_events;

    // Items under way by their numbers (item, place in the run); the highest number that ended is
    // kept here only: the slot's number and the progress window follow them.
    std::multimap<int, std::pair<int, int>> m_inFlight;
    std::optional<int> m_highestEnded;
    int m_count = 0;
    std::optional<int> m_current;
    std::optional<std::pair<qint64, qint64>> m_bytesShown;
    QList<int> m_endOrder;
    QString m_shownNumber;
};
