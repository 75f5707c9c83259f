#include "BatchRun.h"

#include "BatchPreview.h"
#include "FileCopy.h"
#include "NativeName.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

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

// One pool for the program: its threads stay for the next batch. Each run starts only as many
// loops on it as it has workers.
QThreadPool& batchPool()
{
    static QThreadPool pool;
    return pool;
}
} // namespace

int defaultBatchWorkers(MediumKind destination)
{
    if (destination == MediumKind::Network)
        return NetworkWorkers;
    return std::clamp(QThread::idealThreadCount(), 1, MostWorkers);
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
    : m_plan(plan), m_move(move), m_options(std::move(options))
{
    m_items.onPiece = m_options.onPiece;
    m_items.beforeReadBack = m_options.beforeReadBack;
    int highest = -1;
    for (const BatchItem& item : plan.items)
        highest = std::max(highest, item.number);
    m_items.nextSpare.store(highest + 1);
}

std::optional<std::pair<qint64, qint64>> BatchRun::bytes() const
{
    if (!m_measured.load(std::memory_order_acquire))
        return std::nullopt;
    return std::make_pair(m_items.bytesDone.load(std::memory_order_relaxed), m_totalBytes.load());
}

bool BatchRun::stopped() const
{
    return m_options.stop && m_options.stop->load(std::memory_order_relaxed);
}

BatchOutcome BatchRun::run(const BatchCallbacks& callbacks)
{
    m_callbacks = &callbacks;
    m_count = static_cast<int>(m_plan.items.size());
    m_schedule = scheduleBatch(m_plan);
    if (m_count > 0)
        m_limits = mediumLimits(planDestination(m_plan));
    m_outcome.items.resize(m_count);
    m_outcome.move = m_move;
    m_jobs.resize(static_cast<size_t>(m_count));
    m_ended.assign(static_cast<size_t>(m_count), 0);
    m_sizes.assign(static_cast<size_t>(m_count), 0);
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
        if (workersOnThreads())
            takeBack();
        else
            runHandedOver();
    }
    stopWorkers();
    return std::move(m_outcome);
}

void BatchRun::measureSources()
{
    qint64 total = 0;
    QHash<QByteArray, dev_t> folders;
    for (int i = 0; i < m_count; ++i) {
        const BatchItem& item = m_plan.items.at(i);
        const SourceMeasure measure = measureSource(item.oldName, item.newName, m_move, folders);
        m_sizes[i] = std::max<qint64>(measure.size, 0);
        // The read-back is as much work as the copy: the bar must not stand full while it runs.
        if (measure.readsBack)
            m_sizes[i] *= 2;
        total += m_sizes[i];
    }
    m_totalBytes.store(total);
    m_measured.store(true, std::memory_order_release);
}

void BatchRun::startWorkers()
{
    // Moves that are all renames run one after the other: each is one call under the folders'
    // locks, which side by side would only queue for them.
    m_workers = std::clamp(batchWorkers(m_options.workers, planDestination(m_plan)), 1, m_count);
    if (m_move && m_workers > 1 && renamesOnly(m_plan))
        m_workers = 1;
    if (!workersOnThreads())
        return;
    QThreadPool& pool = batchPool();
    if (pool.maxThreadCount() < m_workers)
        pool.setMaxThreadCount(m_workers);
    m_workersLeft = m_workers;
    for (int w = 0; w < m_workers; ++w)
        pool.start([this] { workerLoop(); });
}

void BatchRun::handOverReady()
{
    const int capacity = m_workers * QueuedPerWorker;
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
            m_items.bytesDone.fetch_add(m_sizes.at(index));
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
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ready.push_back(index);
        m_work.notify_one();
    }
}

BatchRun::Step BatchRun::prepare(int index, Result* refusal)
{
    ItemJob& job = m_jobs[index];
    job.replaceable.clear();
    // Refused before a byte is written, as the preview marks it.
    if (refusedByMedium(m_plan.items.at(index).oldName, m_limits)) {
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

void BatchRun::takeBack()
{
    std::deque<std::pair<int, ItemOutcome>> given;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_attention; });
        m_attention = false;
        given.swap(m_given);
    }
    for (const auto& [index, result] : given) {
        --m_inFlight;
        end(index, result);
    }
}

void BatchRun::runHandedOver()
{
    // Only this thread touches the queue: no lock needed, none taken per item.
    while (!m_ready.empty()) {
        const int index = m_ready.front();
        m_ready.pop_front();
        const ItemOutcome result = runOne(index);
        --m_inFlight;
        end(index, result);
    }
}

ItemOutcome BatchRun::runOne(int index)
{
    if (stopped())
        return {};
    const std::function<bool()> piece = [this] { return !stopped(); };
    return runItem(m_plan.items.at(index), m_move, m_jobs[index], m_items, m_sizes.at(index),
                   m_options.measure, piece);
}

void BatchRun::end(int index, const ItemOutcome& result)
{
    m_outcome.items[index] = result;
    m_ended[index] = 1;
    if (result.state != ItemState::NotRun)
        ++m_outcome.processed;
    if (m_callbacks->finished)
        m_callbacks->finished(index, result);
}

void BatchRun::stopWorkers()
{
    if (!workersOnThreads())
        return;
    // The workers leave once the queue is empty; what they share lives here.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_over = true;
    m_work.notify_all();
    m_wake.wait(lock, [this] { return m_workersLeft == 0; });
}

void BatchRun::workerLoop()
{
    for (;;) {
        int index = -1;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_work.wait(lock, [this] { return !m_ready.empty() || m_over; });
            if (m_ready.empty()) {
                if (--m_workersLeft == 0)
                    m_wake.notify_one();
                return;
            }
            index = m_ready.front();
            m_ready.pop_front();
        }
        ItemOutcome result = runOne(index);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_given.emplace_back(index, std::move(result));
        // The runner is woken only when it has something to do: an item waits for this one, the
        // queue runs low, or the batch is stopping.
        if (m_schedule.isBlocker.at(index) || m_ready.size() <= static_cast<size_t>(m_workers) || stopped()) {
            m_attention = true;
            m_wake.notify_one();
        }
    }
}
