#include "BatchCopy.h"

#include "FileCopy.h"
#include "FolderScan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace {
using IdentityKey = QPair<quint64, quint64>;

IdentityKey keyOf(const FileIdentity& id)
{
    return {static_cast<quint64>(id.device), static_cast<quint64>(id.inode)};
}

// A name as a file system that ignores case or the form of accented letters may take it (FAT, some
// network shares): two names with one key may be one entry.
QString nameKey(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

// The folder and the name of a path, split at the last separator as QFileInfo splits it, without
// its allocations: the plan's look at its folders runs once per item.
std::pair<QStringView, QStringView> splitPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {u".", path};
    return {QStringView(path).left(std::max<qsizetype>(slash, 1)), QStringView(path).mid(slash + 1)};
}

// The folder looked at last and what was found for it: the items of a batch mostly share one or
// two folders, so most look-ups end here without hashing the folder's path.
template <typename T> class FolderMemo
{
public:
    const T* find(QStringView folder) const { return m_value && folder == m_folder ? &*m_value : nullptr; }
    // Keeps a copy (Qt's containers share their data), as a pointer into a hash would not outlive
    // the next insertion.
    const T* remember(const QString& folder, const T& value)
    {
        m_folder = folder;
        m_value = value;
        return &*m_value;
    }

private:
    QString m_folder;
    std::optional<T> m_value;
};

// How often the caller hears of a large file's progress and is asked whether to stop.
constexpr auto PollInterval = std::chrono::milliseconds(50);

// The kernel does the work of a copy (create, copy, link, close); more workers than cores only queue
// in it, and beyond a few the disk is the limit.
constexpr int MostWorkers = 4;

int defaultWorkers()
{
    bool given = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("MAVELOR_BATCH_WORKERS", &given);
    if (given && fromEnvironment > 0)
        return std::min(fromEnvironment, 64);
    return std::clamp(QThread::idealThreadCount(), 1, MostWorkers);
}

std::atomic<int>& workerSetting()
{
    static std::atomic<int> workers(defaultWorkers());
    return workers;
}

// One pool for the program: its threads stay for the next batch.
QThreadPool& batchPool()
{
    static QThreadPool pool;
    return pool;
}

std::function<void(const QString&, qint64)>& pieceHook()
{
    static std::function<void(const QString&, qint64)> hook;
    return hook;
}
} // namespace

int batchWorkerCount()
{
    return workerSetting().load();
}

void setBatchPieceHook(std::function<void(const QString& source, qint64 bytesDone)> hook)
{
    pieceHook() = std::move(hook);
}

void setBatchWorkerCount(int workers)
{
    workerSetting().store(std::clamp(workers, 1, 64));
}

int BatchOutcome::failedCount() const
{
    int count = 0;
    for (const ItemOutcome& item : items)
        count += item.state == ItemState::Failed ? 1 : 0;
    return count;
}

int BatchOutcome::trashedCount() const
{
    int count = 0;
    for (const ItemOutcome& item : items)
        count += item.trashed.isEmpty() ? 0 : 1;
    return count;
}

BatchSchedule scheduleBatch(const BatchPlan& plan)
{
    const qsizetype n = plan.items.size();
    BatchSchedule schedule;
    schedule.blockers.resize(n);
    schedule.targetExisted = QList<bool>(n, false);
    schedule.overwritesNeverCopied = QList<bool>(n, false);

    // Only targets that exist can hide a selected file; in the common case none does and the
    // sources need no look at all. One read of each target folder tells which names are there
    // at all, so that only those are looked up; a folder much larger than the batch is not read.
    const qsizetype readLimit = std::max<qsizetype>(256, 4 * n);
    QHash<QString, std::optional<QSet<QString>>> present;
    FolderMemo<std::optional<QSet<QString>>> lastFolder;
    const auto mayExist = [&](const QString& target) {
        const auto [folder, name] = splitPath(target);
        const std::optional<QSet<QString>>* keys = lastFolder.find(folder);
        if (!keys) {
            const QString path = folder.toString();
            auto it = present.find(path);
            if (it == present.end()) {
                std::optional<QSet<QString>> read;
                if (const std::optional<QStringList> names = scanAllNames(path, readLimit)) {
                    read.emplace();
                    read->reserve(names->size());
                    for (const QString& entry : *names)
                        read->insert(nameKey(entry));
                }
                it = present.insert(path, std::move(read));
            }
            keys = lastFolder.remember(path, it.value());
        }
        // An empty folder is the common case: no name needs its key made.
        return !*keys || (!(*keys)->isEmpty() && (*keys)->contains(nameKey(name.toString())));
    };
    QList<std::optional<FileIdentity>> targets(n);
    bool anyTarget = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QString& target = plan.items.at(i).newName;
        if (mayExist(target))
            targets[i] = fileIdentity(target);
        schedule.targetExisted[i] = targets[i].has_value();
        anyTarget = anyTarget || targets[i].has_value();
    }
    if (anyTarget) {
        QHash<IdentityKey, QList<int>> sources;
        QHash<IdentityKey, bool> neverCopied;
        // Also by name: where a file system ignores case and gives each spelling its own inode
        // number (FAT through FUSE), the identity alone would miss a selected file at a target.
        QHash<QString, QList<int>> sourceNames;
        const auto nameOf = [](const QString& path) {
            const QFileInfo info(path);
            return QDir::cleanPath(info.path()) + QLatin1Char('/') + nameKey(info.fileName());
        };
        for (qsizetype i = 0; i < n; ++i) {
            if (const auto id = fileIdentity(plan.items.at(i).oldName))
                sources[keyOf(*id)].push_back(static_cast<int>(i));
            sourceNames[nameOf(plan.items.at(i).oldName)].push_back(static_cast<int>(i));
        }
        for (const QString& name : plan.notCopied) {
            if (const auto id = fileIdentity(name))
                neverCopied.insert(keyOf(*id), true);
        }
        for (qsizetype i = 0; i < n; ++i) {
            if (!targets[i])
                continue;
            const IdentityKey key = keyOf(*targets[i]);
            // The item's own source at its target (a hard link, another spelling) is no blocker:
            // whether it is the same file is seen when the item runs.
            QList<int>& blockers = schedule.blockers[i];
            for (const int j : sources.value(key) + sourceNames.value(nameOf(plan.items.at(i).newName))) {
                if (j != i && !blockers.contains(j))
                    blockers.push_back(j);
            }
            schedule.overwritesNeverCopied[i] = neverCopied.contains(key);
        }
    }

    // Depth-first, blockers first, in file-list order otherwise. Iterative: renumbering a long
    // series in its own folder makes a chain as long as the series.
    enum Mark : char
    {
        White,
        Grey,
        Black
    };
    QList<char> mark(n, White);
    schedule.order.reserve(n);
    QList<std::pair<int, int>> stack; // item, next blocker to look at
    for (qsizetype root = 0; root < n; ++root) {
        if (mark[root] != White)
            continue;
        stack.push_back({static_cast<int>(root), 0});
        mark[root] = Grey;
        while (!stack.isEmpty()) {
            auto& [item, next] = stack.back();
            const QList<int>& blockers = schedule.blockers.at(item);
            if (next < blockers.size()) {
                const int blocker = blockers.at(next++);
                if (mark[blocker] == White) {
                    mark[blocker] = Grey;
                    stack.push_back({blocker, 0});
                }
                continue;
            }
            mark[item] = Black;
            schedule.order.push_back(item);
            stack.pop_back();
        }
    }
    return schedule;
}

namespace {
// How far the runner queues items ahead of the workers, per worker: enough that a worker finding
// its next item never waits for the runner, few enough that a cancel leaves little to unwind.
constexpr int QueuedPerWorker = 8;

// What an item needs to run, fixed when it is queued.
struct Job
{
    bool targetExisted = false;
    bool stampSource = false; // another item's target names this source
    QList<FileIdentity> replaceable;
};

// What the workers and the thread that runs the batch share.
struct RunState
{
    std::mutex mutex;
    std::condition_variable work; // workers: an item is ready, or the batch is over
    std::condition_variable wake; // the runner: results to hand on, or room in the queue
    std::deque<int> ready;
    std::deque<std::pair<int, ItemOutcome>> ended;
    bool over = false;
    bool attention = false;
    int workersLeft = 0;
    std::atomic<bool> stop{false};
    std::atomic<qint64> bytesDone{0};
};

// One item. replaceable: the identities the blockers' sources had when they started; an existing
// target that is still one of them is a selected file whose content already lives under its own
// target, and may be replaced. Anything else at the target goes to the Trash. piece() is asked
// after each piece of a file; false abandons it.
ItemOutcome runItem(const BatchItem& item, bool move, const Job& job, RunState& state, qint64 expectedSize,
                    bool countBytes, const std::function<bool()>& piece)
{
    ItemOutcome result;
    // Kept for the items that may replace this source once its content has arrived. (Undo compares
    // the target with what the item wrote; a rename needs no look at the source beforehand.)
    if (job.stampSource) {
        if (const std::optional<FileStamp> source = fileStamp(item.oldName))
            result.source = *source;
    }

    ExistingTarget existing = ExistingTarget::ToTrash;
    if (job.targetExisted) {
        // Decided now, not when the batch was planned: an item that ran before may have moved
        // the file that was at this target.
        if (const std::optional<FileStamp> target = fileStamp(item.newName)) {
            const std::optional<FileIdentity> content = fileIdentity(item.oldName);
            if (content && *content == target->id) {
                // One file under both names. A move between two of its names (a second hard link)
                // still takes the source's name away, as mv does; one entry has nothing to do.
                if (move && *content == fileStamp(item.oldName).value_or(FileStamp{}).id) {
                    const FileResult moved = moveFile(item.oldName, item.newName, ExistingTarget::Refuse);
                    if (!moved.ok()) {
                        result.state = ItemState::Failed;
                        result.failure = moved;
                        return result;
                    }
                    if (!fileStamp(item.oldName)) {
                        result.state = ItemState::Done;
                        result.written = moved.written;
                        return result;
                    }
                }
                result.state = ItemState::Same;
                result.written = *target;
                return result;
            }
            if (std::find(job.replaceable.cbegin(), job.replaceable.cend(), target->id) !=
                job.replaceable.cend())
                existing = ExistingTarget::Replace;
        }
    }

    qint64 reported = 0;
    const CopyProgress progress = [&](qint64 bytes) {
        if (countBytes) {
            state.bytesDone.fetch_add(bytes - reported, std::memory_order_relaxed);
            reported = bytes;
        }
        if (const auto& hook = pieceHook())
            hook(item.oldName, bytes);
        return piece();
    };
    const FileResult done = move ? moveFile(item.oldName, item.newName, existing, progress)
                                 : copyFile(item.oldName, item.newName, existing, progress);
    // An abandoned file's bytes stay counted: the bar never goes back, and the batch is ending.
    if (done.fault == Fault::Cancelled)
        return ItemOutcome{};
    // The rest of the file counts as done either way: the bar moves on past a failed file.
    if (countBytes)
        state.bytesDone.fetch_add(std::max<qint64>(expectedSize - reported, 0), std::memory_order_relaxed);
    result.trashed = done.trashed;
    if (done.ok()) {
        result.state = ItemState::Done;
        result.written = done.written;
    } else {
        result.state = ItemState::Failed;
        result.failure = done;
    }
    return result;
}

// Moves where every source's folder and target's folder share a file system are renames: one call
// each under the folders' locks, which side by side would only queue for them.
bool renamesOnly(const BatchPlan& plan)
{
    QHash<QString, std::optional<FileIdentity>> folders;
    FolderMemo<std::optional<FileIdentity>> lastFolder;
    const auto deviceOf = [&](const QString& name) {
        const QStringView folder = splitPath(name).first;
        const std::optional<FileIdentity>* id = lastFolder.find(folder);
        if (!id) {
            const QString path = folder.toString();
            auto it = folders.find(path);
            if (it == folders.end())
                it = folders.insert(path, fileIdentity(path));
            id = lastFolder.remember(path, it.value());
        }
        return *id ? std::optional<dev_t>((*id)->device) : std::nullopt;
    };
    for (const BatchItem& item : plan.items) {
        const std::optional<dev_t> from = deviceOf(item.oldName);
        if (!from || from != deviceOf(item.newName))
            return false;
    }
    return true;
}
} // namespace

BatchOutcome runBatch(const BatchPlan& plan, bool move, const BatchCallbacks& callbacks)
{
    const BatchSchedule schedule = scheduleBatch(plan);
    const int count = static_cast<int>(plan.items.size());
    BatchOutcome outcome;
    outcome.items.resize(count);

    std::vector<int> position(static_cast<size_t>(count), 0); // place of each item in the order
    for (int p = 0; p < count; ++p)
        position[schedule.order.at(p)] = p;
    std::vector<char> isBlocker(static_cast<size_t>(count), 0);
    for (const QList<int>& blockers : schedule.blockers) {
        for (const int blocker : blockers)
            isBlocker[blocker] = 1;
    }

    // The sizes are read only for a caller that shows progress.
    const bool countBytes = static_cast<bool>(callbacks.progress);
    std::vector<qint64> sizes(static_cast<size_t>(count), 0);
    qint64 totalBytes = 0;
    if (countBytes) {
        for (int i = 0; i < count; ++i) {
            if (const auto stamp = fileStamp(plan.items.at(i).oldName))
                sizes[i] = std::max<qint64>(stamp->size, 0);
            totalBytes += sizes[i];
        }
    }

    RunState state;
    std::vector<Job> jobs(static_cast<size_t>(count));
    std::vector<char> ended(static_cast<size_t>(count), 0);
    int next = 0;     // the next place in the order to queue
    int inFlight = 0; // items queued and not yet handed back
    int started = 0;
    qint64 lastReported = -1;
    const bool polling = countBytes || static_cast<bool>(callbacks.stopRequested);

    const auto end = [&](int index, const ItemOutcome& result) {
        outcome.items[index] = result;
        ended[index] = 1;
        if (result.state != ItemState::NotRun) {
            ++outcome.processed;
            const int number = plan.items.at(index).number;
            if (!outcome.highestNumber || number > *outcome.highestNumber)
                outcome.highestNumber = number;
        }
        if (callbacks.finished)
            callbacks.finished(index, result);
    };
    const auto askStop = [&] {
        if (!state.stop.load() && callbacks.stopRequested && callbacks.stopRequested()) {
            state.stop.store(true);
            outcome.cancelled = true;
        }
        return state.stop.load();
    };
    const auto reportBytes = [&] {
        const qint64 done = state.bytesDone.load();
        if (countBytes && done != lastReported) {
            lastReported = done;
            callbacks.progress(done, totalBytes);
        }
    };
    // The next item in the order, if it may start: its blockers ended, or a reason to refuse it.
    // False when it has to wait for a blocker still under way.
    const auto prepare = [&](int index, Result* refusal) {
        Job& job = jobs[index];
        job.replaceable.clear();
        if (schedule.overwritesNeverCopied.at(index)) {
            *refusal = Result::failure(Fault::OverwritesNotCopied);
            return true;
        }
        for (const int blocker : schedule.blockers.at(index)) {
            // A blocker placed after the item is a loop of names: it has not run, and never will first.
            if (position.at(blocker) < position.at(index) && !ended.at(blocker))
                return false;
            const ItemOutcome& before = outcome.items.at(blocker);
            if (before.state != ItemState::Done && before.state != ItemState::Same) {
                *refusal = Result::failure(Fault::BlockerFailed, 0, plan.items.at(blocker).name);
                return true;
            }
            job.replaceable.push_back(before.source.id);
        }
        job.targetExisted = schedule.targetExisted.at(index);
        job.stampSource = isBlocker[index] != 0;
        return true;
    };
    const auto refuse = [&](int index, const Result& refusal) {
        ItemOutcome result;
        result.state = ItemState::Failed;
        result.failure = refusal;
        state.bytesDone.fetch_add(sizes.at(index));
        end(index, result);
    };

    // Tells the caller an item is next. A refused item ends at once; so does one for which a stop
    // came while it was being announced: it has not begun.
    enum class Announced
    {
        Run,
        Refused,
        Stopped,
    };
    const auto announce = [&](int index, const Result& refusal) {
        if (callbacks.starting)
            callbacks.starting(index, ++started, count);
        if (!refusal.ok()) {
            refuse(index, refusal);
            return Announced::Refused;
        }
        if (askStop()) {
            end(index, ItemOutcome{});
            return Announced::Stopped;
        }
        return Announced::Run;
    };

    const int workers = std::min(batchWorkerCount(), std::max(count, 1));
    if (workers <= 1 || (move && renamesOnly(plan))) {
        // On the calling thread, one item after the other.
        const std::function<bool()> piece = [&] {
            reportBytes();
            return !askStop();
        };
        for (; next < count && !askStop(); ++next) {
            const int index = schedule.order.at(next);
            Result refusal;
            prepare(index, &refusal);
            const Announced announced = announce(index, refusal);
            if (announced == Announced::Refused)
                continue;
            if (announced == Announced::Stopped)
                break;
            end(index,
                runItem(plan.items.at(index), move, jobs[index], state, sizes.at(index), countBytes, piece));
            reportBytes();
        }
        reportBytes();
        return outcome;
    }

    // Side by side: the workers take items from the queue in order; this thread fills the queue
    // and makes every callback, so that they come one at a time.
    const std::function<bool()> piece = [&state] { return !state.stop.load(std::memory_order_relaxed); };
    const auto workerLoop = [&] {
        for (;;) {
            int index = -1;
            {
                std::unique_lock<std::mutex> lock(state.mutex);
                state.work.wait(lock, [&] { return !state.ready.empty() || state.over; });
                if (state.ready.empty()) {
                    if (--state.workersLeft == 0)
                        state.wake.notify_one();
                    return;
                }
                index = state.ready.front();
                state.ready.pop_front();
            }
            ItemOutcome result;
            if (!state.stop.load())
                result = runItem(plan.items.at(index), move, jobs[index], state, sizes.at(index), countBytes,
                                 piece);
            std::lock_guard<std::mutex> lock(state.mutex);
            state.ended.emplace_back(index, std::move(result));
            // The runner is woken only when it has something to do: an item waits for this one,
            // the queue runs low, or the batch is stopping.
            if (isBlocker[index] || state.ready.size() <= static_cast<size_t>(workers) || state.stop.load()) {
                state.attention = true;
                state.wake.notify_one();
            }
        }
    };
    QThreadPool& pool = batchPool();
    if (pool.maxThreadCount() < workers)
        pool.setMaxThreadCount(workers);
    state.workersLeft = workers;
    for (int w = 0; w < workers; ++w)
        pool.start(workerLoop);

    const int capacity = workers * QueuedPerWorker;
    for (;;) {
        while (next < count && inFlight < capacity && !askStop()) {
            const int index = schedule.order.at(next);
            Result refusal;
            if (!prepare(index, &refusal))
                break;
            ++next;
            const Announced announced = announce(index, refusal);
            if (announced == Announced::Refused)
                continue;
            if (announced == Announced::Stopped)
                break;
            ++inFlight;
            std::lock_guard<std::mutex> lock(state.mutex);
            state.ready.push_back(index);
            state.work.notify_one();
        }
        if (inFlight == 0 && (next >= count || state.stop.load()))
            break;

        std::deque<std::pair<int, ItemOutcome>> finished;
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            if (polling)
                state.wake.wait_for(lock, PollInterval, [&] { return state.attention; });
            else
                state.wake.wait(lock, [&] { return state.attention; });
            state.attention = false;
            finished.swap(state.ended);
        }
        for (const auto& [index, result] : finished) {
            --inFlight;
            end(index, result);
        }
        reportBytes();
        askStop();
    }

    // The workers leave once the queue is empty; the state they share lives here.
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.over = true;
        state.work.notify_all();
        state.wake.wait(lock, [&] { return state.workersLeft == 0; });
    }
    reportBytes();
    return outcome;
}
