#pragma once

#include "BatchCopy.h"
#include "BatchPlan.h"
#include "BatchSchedule.h"
#include "MediumKind.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// How many items run side by side onto a medium of this kind: on a disk, this machine's cores, at most
// 4; onto a share, more.
int defaultBatchWorkers(MediumKind destination = MediumKind::Local);

// How one batch runs. Each batch has its own: nothing here is shared with another batch.
struct BatchOptions
{
    // How many items run side by side; with one they run one after the other. 0: as many as suit the
    // destination (see batchWorkers).
    int workers = 0;
    // Called on the worker that copies a file after each piece, with the source's name and its bytes
    // done so far. It may block, which holds that file in the middle of its copy.
    std::function<void(const QString& source, qint64 bytesDone)> onPiece;
    // Read before each item and between the pieces of a file; once it is set the batch ends: the file
    // under way is abandoned (its temporary removed, target untouched) and the outcome is cancelled.
    // It must outlive the run.
    const std::atomic<bool>* stop = nullptr;
    // Reads the sources' sizes before the first item, so that bytes() has a total for a bar.
    bool measure = false;
    // Handed to every move that is read back (see ReadBackHook): tests play a medium that changes
    // data with it, the bench times the read-back. Left empty by the program.
    ReadBackHook beforeReadBack;
};

// One run of a plan: copies, or with move moves, every item to its target. An item never writes over
// a selected file before that file's content has arrived under its own target; a failure goes on with
// the next item. Items start in the schedule's order on a pool of workers (one worker is a pool of
// one); an item waits for the items whose sources its target names. The thread that calls run() hands
// the items over and makes every callback.
class BatchRun
{
public:
    BatchRun(const BatchPlan& plan, bool move, BatchOptions options);
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Runs the plan to its end; once only.
    BatchOutcome run(const BatchCallbacks& callbacks = {});

    // From any thread while it runs: bytes done and in all. Nothing before the sizes are read, and
    // nothing at all without options.measure. A move to another file system counts its size twice,
    // once for the copy and once for reading it back. An item that ends counts all of its bytes; an
    // abandoned file's bytes stay counted.
    std::optional<std::pair<qint64, qint64>> bytes() const;

private:
    enum class Step
    {
        Wait,   // a blocker is still under way
        Run,    // ready for a worker
        Refuse, // fails without touching anything
    };
    void measureSources();
    bool stopped() const;
    void startWorkers();
    bool workersOnThreads() const { return m_workers > 1; }
    // The next items in the order, to the workers, as long as they may start and there is room.
    void handOverReady();
    Step prepare(int index, Result* refusal);
    // Waits until workers give items back, and ends them.
    void takeBack();
    // A pool of one is this thread: the items handed over run here, with no thread to wake.
    void runHandedOver();
    ItemOutcome runOne(int index);
    void end(int index, const ItemOutcome& result);
    void stopWorkers();
    void workerLoop();

    const BatchPlan& m_plan;
    const bool m_move;
    const BatchOptions m_options;
    const BatchCallbacks* m_callbacks = nullptr;
    BatchSchedule m_schedule;
    MediumLimits m_limits; // the destination's
    BatchOutcome m_outcome;
    std::vector<ItemJob> m_jobs;
    std::vector<char> m_ended;
    std::vector<qint64> m_sizes;
    ItemShared m_items;
    std::atomic<qint64> m_totalBytes{0};
    std::atomic<bool> m_measured{false};
    int m_count = 0;
    int m_workers = 0;
    int m_next = 0;     // the next place in the order to hand over
    int m_inFlight = 0; // items handed over and not yet given back
    int m_started = 0;

    // Shared with the workers.
    std::mutex m_mutex;
    std::condition_variable m_work; // workers: an item is ready, or the run is over
    std::condition_variable m_wake; // the runner: items given back, or room in the queue
    std::deque<int> m_ready;
    std::deque<std::pair<int, ItemOutcome>> m_given;
    bool m_over = false;
    bool m_attention = false;
    int m_workersLeft = 0;
};

// How many items of a batch into `destination` (a folder) run side by side: `asked` where it is
// more than 0, else defaultBatchWorkers() for the destination's medium.
int batchWorkers(int asked, const QString& destination);

// One run with its own options.
BatchOutcome runBatch(const BatchPlan& plan, bool move, const BatchOptions& options,
                      const BatchCallbacks& callbacks = {});
