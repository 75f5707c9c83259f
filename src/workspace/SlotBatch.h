#pragma once

#include "BatchCopy.h"
#include "BatchPlan.h"
#include "BatchUndo.h"
#include "FileCopy.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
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
    SlotBatch(SlotAccess& slots, FolderBrowser& browser, int index, bool move, QObject* parent = nullptr);
    ~SlotBatch() override;

    // What a click on the slot's button would ask now, and the names it would give: a preview is one call.
    static BatchRequest makeRequest(const SlotAccess& slots, const FolderBrowser& browser, int index);
    static BatchPlan preview(const SlotAccess& slots, const FolderBrowser& browser, int index);

    const BatchRequest& request() const { return m_request; }
    const BatchPlan& plan() const { return m_plan; }
    bool isMove() const { return m_move; }

    // Runs the plan on a worker thread and returns when it has ended. The signals below come on this
    // object's thread meanwhile; at the end the slot shows the number the next file gets.
    const BatchOutcome& run();
    // Asks the running batch to stop; the file under way is abandoned. From any thread.
    void stop() { m_stop.store(true, std::memory_order_relaxed); }
    // The engine has taken the stop request: from now on no file goes on (tests wait for it).
    bool stopReachedEngine() const { return m_stopSeen.load(); }

    const BatchOutcome& outcome() const { return m_outcome; }
    const BatchRecord& record() const { return m_record; }

Q_SIGNALS:
    void itemStarting(int item, int place, int count);
    void itemFinished(int item, const ItemOutcome& outcome);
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
    void postProgress(qint64 done, qint64 total);
    // This object's thread: take what the worker reported, in order.
    void drain();
    void showNumber();

    SlotAccess& m_slots;
    const int m_index;
    const bool m_move;
    BatchRequest m_request;
    BatchPlan m_plan;
    BatchOutcome m_outcome;
    BatchRecord m_record;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stopSeen{false};

    // Shared with the worker.
    QMutex m_mutex;
    QList<Event> m_events;
    std::optional<std::pair<qint64, qint64>> m_bytes;

    // The slot's number: items under way by their numbers, and the highest that ended.
    std::multimap<int, int> m_inFlight; // number -> item
    std::optional<int> m_highestEnded;
    QList<int> m_endOrder;
    QString m_shownNumber;
};
