#pragma once

#include "BatchCopy.h"
#include "BatchPlan.h"
#include "BatchSchedule.h"
#include "MediumKind.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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
    // Shared: a worker held in a call on a medium that stopped answering outlives the run.
    std::shared_ptr<const std::atomic<bool>> stop;
    // Reads the sources' sizes before the first item, so that bytes() has a total for a bar.
    bool measure = false;
};

// Workers of ended runs that have not come back: held in a call on a medium that stopped answering
// when their run ended without them. Each keeps a thread of the batch pool until it comes back.
int batchWorkersOut();

// One run of a plan: copies, or with move moves, every item to its target. An item never writes over
// a selected file before that file's content has arrived under its own target; a failure goes on with
// the next item. Items start in the schedule's order on a pool of workers; an item waits for the items
// whose sources its target names. The thread that calls run() hands the items over and makes every
// callback. Once stopped, the run ends within StopGraceMs even where a worker does not come back (a
// share that stopped answering): the items it holds end as Unknown.
class BatchRun
{
public:
    // How long a stopped run waits for its workers to give their items back.
    static constexpr int StopGraceMs = 1500;

    BatchRun(const BatchPlan& plan, bool move, BatchOptions options);
    ~BatchRun();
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
    struct Shared;
    void measureSources();
    bool stopped() const;
    void startWorkers();
    // The next items in the order, to the workers, as long as they may start and there is room.
    void handOverReady();
    Step prepare(int index, Result* refusal);
    // Waits until workers give items back; false once a stopped run's grace has passed without.
    bool takeBack();
    // Ends the run without the workers that still hold items.
    void giveUp();
    void end(int index, const ItemOutcome& result);
    void stopWorkers();

    const BatchPlan& m_plan;
    const bool m_move;
    const BatchOptions m_options;
    const BatchCallbacks* m_callbacks = nullptr;
    BatchSchedule m_schedule;
    std::optional<BatchMedium> m_medium; // the destination's, looked at once the run starts
    BatchOutcome m_outcome;
    std::vector<char> m_ended;
    std::shared_ptr<Shared> m_shared; // with the workers, which may outlive the run
    std::atomic<qint64> m_totalBytes{0};
    std::atomic<bool> m_measured{false};
    int m_count = 0;
    int m_workers = 0;
    int m_next = 0;     // the next place in the order to hand over
    int m_inFlight = 0; // items handed over and not yet given back
    int m_started = 0;
    std::optional<std::chrono::steady_clock::time_point> m_giveUpAt; // once stopped
};

// How many items of a batch into `destination` (a folder) run side by side: `asked` where it is
// more than 0, else defaultBatchWorkers() for the destination's medium.
int batchWorkers(int asked, const QString& destination);

// One run with its own options.
BatchOutcome runBatch(const BatchPlan& plan, bool move, const BatchOptions& options,
                      const BatchCallbacks& callbacks = {});
