#include "BatchRun.h"

#include "BatchPreview.h"
#include "FileCopy.h"
#include "NativeName.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {
// The kernel does the work of a copy (create, copy, link, close); more workers than cores only queue
// in it, and beyond a few the disk is the limit.
constexpr int MostWorkers = 4;
// A share waits on round trips, not on the CPU: each file costs a dozen requests to the server, and
// the more items are under way the more of them travel together. Each worker holds one buffer of the
// copy's pieces, so memory stays small.
constexpr int NetworkWorkers = 8;

// How far the runner queues items ahead of the workers, per worker: enough that a worker finding
// its next item never waits for the runner, few enough that a cancel leaves little to unwind.
constexpr int QueuedPerWorker = 8;
// A worker alone mostly renames (see startWorkers), each one call: a wake of the runner costs several
// of them, so its queue is deeper.
constexpr int QueuedAlone = 32;

// How often a runner waiting for its workers looks at the stop: nothing wakes it for one.
constexpr std::chrono::milliseconds StopLook{20};

// One pool for the program: its threads stay for the next batch. Each run starts only as many
// loops on it as it has workers. Never destroyed: its destructor waits for every thread, and the
// program's exit with it, for a worker held by a share that stopped answering.
QThreadPool& batchPool()
{
    static QThreadPool* const pool = new QThreadPool;
    return *pool;
}

std::mutex workersOutLock;
int workersOut = 0;
} // namespace

// What the workers share with the runner. Each worker keeps it alive: one held in a call on a medium
// that stopped answering may come back after the run, its plan and its owner have gone.
struct BatchRun::Shared
{
    QList<BatchItem> items; // the plan's
    bool move = false;
    bool measure = false;
    int workers = 0;
    std::shared_ptr<const std::atomic<bool>> stop;
    std::vector<ItemJob> jobs; // each written before its item is queued
    std::vector<qint64> sizes;
    QList<bool> isBlocker;
    ItemShared state;

    std::mutex mutex;
    std::condition_variable work; // workers: an item is ready, or the run is over
    std::condition_variable wake; // the runner: items given back, or room in the queue
    std::deque<int> ready;
    std::deque<std::pair<int, ItemOutcome>> given;
    bool over = false;
    bool abandoned = false; // the run ended without the items still held: a result that comes is dropped
    bool attention = false;
    int workersLeft = 0;

    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
    ItemOutcome runOne(int index);
    static void workerLoop(const std::shared_ptr<Shared>& shared);
};

int defaultBatchWorkers(MediumKind destination)
{
    if (destination == MediumKind::Network)
        return NetworkWorkers;
    return std::clamp(QThread::idealThreadCount(), 1, MostWorkers);
}

int batchWorkersOut()
{
    const std::lock_guard<std::mutex> lock(workersOutLock);
    return workersOut;
}

int batchWorkers(int asked, const QString& destination)
{
    if (asked > 0)
        return asked;
    return defaultBatchWorkers(mediumKindOf(NativeName::encode(destination)));
}

BatchOutcome runBatch(const BatchPlan& plan, bool move, const BatchOptions& options,
                      const BatchCallbacks& callbacks)
{
    return BatchRun(plan, move, options).run(callbacks);
}

BatchRun::BatchRun(const BatchPlan& plan, bool move, BatchOptions options)
    : m_plan(plan), m_move(move), m_options(std::move(options)), m_shared(std::make_shared<Shared>())
{
    Shared& s = *m_shared;
    s.items = plan.items;
    s.move = move;
    s.measure = m_options.measure;
    s.stop = m_options.stop;
    s.state.onPiece = m_options.onPiece;
    int highest = -1;
    for (const BatchItem& item : plan.items)
        highest = std::max(highest, item.number);
    s.state.nextSpare.store(highest + 1);
}

BatchRun::~BatchRun() = default;

std::optional<std::pair<qint64, qint64>> BatchRun::bytes() const
{
    if (!m_measured.load(std::memory_order_acquire))
        return std::nullopt;
    return std::make_pair(m_shared->state.bytesDone.load(std::memory_order_relaxed), m_totalBytes.load());
}

bool BatchRun::stopped() const
{
    return m_shared->stopped();
}

BatchOutcome BatchRun::run(const BatchCallbacks& callbacks)
{
    m_callbacks = &callbacks;
    m_count = static_cast<int>(m_plan.items.size());
    m_schedule = scheduleBatch(m_plan);
    m_medium.emplace(m_plan);
    m_outcome.items.resize(m_count);
    m_outcome.move = m_move;
    m_shared->jobs.resize(static_cast<size_t>(m_count));
    m_shared->isBlocker = m_schedule.isBlocker;
    m_ended.assign(static_cast<size_t>(m_count), 0);
    m_shared->sizes.assign(static_cast<size_t>(m_count), 0);
    if (m_options.measure)
        measureSources();
    if (m_count == 0)
        return std::move(m_outcome);

    startWorkers();
    for (;;) {
        if (stopped())
            m_outcome.cancelled = true;
        handOverReady();
        // Nothing under way: every item has been handed over, or the batch is stopping (an item
        // waits only for one under way).
        if (m_inFlight == 0)
            break;
        if (!takeBack()) {
            giveUp();
            break;
        }
    }
    stopWorkers();
    return std::move(m_outcome);
}

void BatchRun::measureSources()
{
    qint64 total = 0;
    std::vector<qint64>& sizes = m_shared->sizes;
    for (int i = 0; i < m_count; ++i) {
        const BatchMedium::Source source = m_medium->measure(m_plan.items.at(i).oldName);
        sizes[i] = std::max<qint64>(source.size, 0);
        // A move that is no rename reads its copy back, as much work as the copy: the bar must not
        // stand full while it runs. (A link's copy is not read back: its file stays.)
        if (m_move && !source.renamed && !source.link)
            sizes[i] *= 2;
        total += sizes[i];
    }
    m_totalBytes.store(total);
    m_measured.store(true, std::memory_order_release);
}

void BatchRun::startWorkers()
{
    // Moves that are all renames run one after the other: each is one call under the folders'
    // locks, which side by side would only queue for them. Even one worker is a thread of its own:
    // a call held by a share that stopped answering must not hold the runner past a stop.
    m_workers = std::clamp(batchWorkers(m_options.workers, planDestination(m_plan)), 1, m_count);
    if (m_move && m_workers > 1 && m_medium->renamesOnly(m_plan))
        m_workers = 1;
    m_shared->workers = m_workers;
    m_shared->workersLeft = m_workers;
    QThreadPool& pool = batchPool();
    // The threads of workers that never came back are taken still.
    const int threads = m_workers + batchWorkersOut();
    if (pool.maxThreadCount() < threads)
        pool.setMaxThreadCount(threads);
    for (int w = 0; w < m_workers; ++w)
        pool.start([shared = m_shared] { Shared::workerLoop(shared); });
}

void BatchRun::handOverReady()
{
    Shared& s = *m_shared;
    const int capacity = m_workers == 1 ? QueuedAlone : m_workers * QueuedPerWorker;
    while (m_next < m_count && m_inFlight < capacity) {
        if (stopped()) {
            m_outcome.cancelled = true;
            return;
        }
        const int index = m_schedule.order.at(m_next);
        Result refusal;
        const Step step = prepare(index, &refusal);
        if (step == Step::Wait)
            return;
        ++m_next;
        if (m_callbacks->starting)
            m_callbacks->starting(index, ++m_started, m_count);
        if (step == Step::Refuse) {
            ItemOutcome result;
            result.state = ItemState::Failed;
            result.failure = refusal;
            s.state.bytesDone.fetch_add(s.sizes.at(index));
            end(index, result);
            continue;
        }
        // A stop that came while the item was being announced: it has not begun.
        if (stopped()) {
            m_outcome.cancelled = true;
            end(index, ItemOutcome{});
            return;
        }
        ++m_inFlight;
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.ready.push_back(index);
        s.work.notify_one();
    }
}

BatchRun::Step BatchRun::prepare(int index, Result* refusal)
{
    ItemJob& job = m_shared->jobs[index];
    job.replaceable.clear();
    // Refused before a byte is written, as the preview marks it.
    if (m_medium->refuses(m_plan.items.at(index).oldName)) {
        *refusal = Result::failure(Fault::TooLargeForMedium);
        return Step::Refuse;
    }
    if (m_schedule.overwritesNeverCopied.at(index)) {
        *refusal = Result::failure(Fault::OverwritesNotCopied);
        return Step::Refuse;
    }
    for (const int blocker : m_schedule.blockers.at(index)) {
        // A blocker placed after the item is a loop of names: it has not run, and never will first.
        if (m_schedule.runsBefore(blocker, index) && !m_ended.at(blocker))
            return Step::Wait;
        const ItemOutcome& before = m_outcome.items.at(blocker);
        if (before.state != ItemState::Done && before.state != ItemState::Same) {
            *refusal = Result::failure(Fault::BlockerFailed, 0, m_plan.items.at(blocker).name);
            return Step::Refuse;
        }
        job.replaceable.push_back(before.source.id);
    }
    job.targetExisted = m_schedule.targetExisted.at(index);
    job.stampSource = m_schedule.isBlocker.at(index);
    return Step::Run;
}

bool BatchRun::takeBack()
{
    Shared& s = *m_shared;
    std::deque<std::pair<int, ItemOutcome>> given;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        while (!s.attention) {
            if (!m_giveUpAt && stopped())
                m_giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(StopGraceMs);
            if (m_giveUpAt && std::chrono::steady_clock::now() >= *m_giveUpAt)
                return false;
            s.wake.wait_for(lock, StopLook);
        }
        s.attention = false;
        given.swap(s.given);
    }
    for (const auto& [index, result] : given) {
        --m_inFlight;
        end(index, result);
    }
    return true;
}

void BatchRun::giveUp()
{
    Shared& s = *m_shared;
    std::deque<std::pair<int, ItemOutcome>> given;
    std::deque<int> queued;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        given.swap(s.given);
        queued.swap(s.ready);
        s.abandoned = true;
        s.over = true;
        s.work.notify_all();
        // Those still in the loop; the ones that are not held leave at once, and count themselves off.
        const std::lock_guard<std::mutex> out(workersOutLock);
        workersOut += s.workersLeft;
    }
    m_outcome.cancelled = true;
    for (const auto& [index, result] : given)
        end(index, result);
    // Queued but not taken: not begun.
    for (const int index : queued)
        end(index, ItemOutcome{});
    // The rest are held by workers that did not come back: they may yet end either way.
    ItemOutcome unknown;
    unknown.state = ItemState::Unknown;
    for (int place = 0; place < m_next; ++place) {
        const int index = m_schedule.order.at(place);
        if (!m_ended.at(index))
            end(index, unknown);
    }
    m_inFlight = 0;
}

void BatchRun::end(int index, const ItemOutcome& result)
{
    m_outcome.items[index] = result;
    m_ended[index] = 1;
    if (result.state != ItemState::NotRun && result.state != ItemState::Unknown)
        ++m_outcome.processed;
    if (m_callbacks->finished)
        m_callbacks->finished(index, result);
}

void BatchRun::stopWorkers()
{
    Shared& s = *m_shared;
    // The workers leave once the queue is empty. Those a run gave up on are not waited for.
    std::unique_lock<std::mutex> lock(s.mutex);
    s.over = true;
    s.work.notify_all();
    s.wake.wait(lock, [&s] { return s.abandoned || s.workersLeft == 0; });
}

ItemOutcome BatchRun::Shared::runOne(int index)
{
    if (stopped())
        return {};
    const std::function<bool()> piece = [this] { return !stopped(); };
    return runItem(items.at(index), move, jobs[index], state, sizes.at(index), measure, piece);
}

void BatchRun::Shared::workerLoop(const std::shared_ptr<Shared>& shared)
{
    Shared& s = *shared;
    for (;;) {
        int index = -1;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            s.work.wait(lock, [&s] { return !s.ready.empty() || s.over; });
            if (s.ready.empty()) {
                if (--s.workersLeft == 0)
                    s.wake.notify_one();
                if (s.abandoned) {
                    const std::lock_guard<std::mutex> out(workersOutLock);
                    --workersOut;
                }
                return;
            }
            index = s.ready.front();
            s.ready.pop_front();
        }
        ItemOutcome result = s.runOne(index);
        const std::lock_guard<std::mutex> lock(s.mutex);
        // A run that ended without this item has told it as unknown: the result has no one to go to.
        if (s.abandoned)
            continue;
        s.given.emplace_back(index, std::move(result));
        // The runner is woken only when it has something to do: an item waits for this one, the
        // queue runs low, or the batch is stopping.
        if (s.isBlocker.at(index) || s.ready.size() <= static_cast<size_t>(s.workers) || s.stopped()) {
            s.attention = true;
            s.wake.notify_one();
        }
    }
}
