#include "BatchCopy.h"

#include "FileCopy.h"

#include <QFileInfo>
#include <QHash>
#include <QPair>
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

// How many failed or trashed files the message names one by one.
constexpr int ReportedNames = 5;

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

const QString& blockedReason()
{
    static const QString text =
        QStringLiteral("先に処理するはずの %1 が処理できなかったため、上書きしませんでした");
    return text;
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
    // sources need no look at all.
    QList<std::optional<FileIdentity>> targets(n);
    bool anyTarget = false;
    for (qsizetype i = 0; i < n; ++i) {
        targets[i] = fileIdentity(plan.items.at(i).newName);
        schedule.targetExisted[i] = targets[i].has_value();
        anyTarget = anyTarget || targets[i].has_value();
    }
    if (anyTarget) {
        QHash<IdentityKey, QList<int>> sources;
        QHash<IdentityKey, bool> neverCopied;
        for (qsizetype i = 0; i < n; ++i) {
            if (const auto id = fileIdentity(plan.items.at(i).oldName))
                sources[keyOf(*id)].push_back(static_cast<int>(i));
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
            for (const int j : sources.value(key)) {
                if (j != i)
                    schedule.blockers[i].push_back(j);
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
// What the workers and the thread that runs the batch share.
struct RunState
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<int, ItemOutcome>> ended; // items a worker finished, not yet handed on
    std::atomic<bool> stop{false};
    std::atomic<qint64> bytesDone{0};
};

// One item on a worker. replaceable: the identity a blocker's source had when it started; an
// existing target that is still that file is a selected file whose content already lives under
// its own target, and may be replaced. Anything else at the target goes to the Trash.
ItemOutcome runItem(const BatchItem& item, bool move, bool targetExisted,
                    const QList<FileIdentity>& replaceable, RunState& state, qint64 expectedSize,
                    bool countBytes)
{
    ItemOutcome result;
    const std::optional<FileStamp> source = fileStamp(item.oldName);
    if (source)
        result.source = *source;

    ExistingTarget existing = ExistingTarget::ToTrash;
    if (targetExisted) {
        // Decided now, not when the batch was planned: an item that ran before may have moved
        // the file that was at this target.
        if (const std::optional<FileStamp> target = fileStamp(item.newName)) {
            const std::optional<FileIdentity> content = fileIdentity(item.oldName);
            if (content && *content == target->id) {
                result.state = ItemState::Same;
                result.written = *target;
                return result;
            }
            if (std::find(replaceable.cbegin(), replaceable.cend(), target->id) != replaceable.cend())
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
        return !state.stop.load(std::memory_order_relaxed);
    };
    const FileResult done = move ? moveFile(item.oldName, item.newName, existing, progress)
                                 : copyFile(item.oldName, item.newName, existing, progress);
    if (done.cancelled) {
        state.bytesDone.fetch_sub(reported, std::memory_order_relaxed);
        return ItemOutcome{};
    }
    // The rest of the file counts as done either way: the bar moves on past a failed file.
    if (countBytes)
        state.bytesDone.fetch_add(std::max<qint64>(expectedSize - reported, 0), std::memory_order_relaxed);
    result.trashed = done.trashed;
    if (done.ok) {
        result.state = ItemState::Done;
        result.written = done.written;
    } else {
        result.state = ItemState::Failed;
        result.error = done.reason;
    }
    return result;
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

    QThreadPool& pool = batchPool();
    const int workers = batchWorkerCount();
    if (pool.maxThreadCount() != workers)
        pool.setMaxThreadCount(workers);

    RunState state;
    std::vector<char> ended(static_cast<size_t>(count), 0);
    int next = 0;     // the next place in the order to start
    int inFlight = 0; // items handed to a worker and not ended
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

    for (;;) {
        // Start items in plan order while workers are free. An item waits for the items whose
        // sources its target names; a blocker placed after it is a loop of names, refused.
        while (next < count && inFlight < workers && !askStop()) {
            const int index = schedule.order.at(next);
            const BatchItem& item = plan.items.at(index);
            QString refusal;
            bool waiting = false;
            QList<FileIdentity> replaceable;
            if (schedule.overwritesNeverCopied.at(index)) {
                refusal = QStringLiteral("連番の範囲外で処理されない選択ファイルを上書きするため、"
                                         "コピーしませんでした");
            } else {
                for (const int blocker : schedule.blockers.at(index)) {
                    if (position.at(blocker) < next && !ended.at(blocker)) {
                        waiting = true;
                        break;
                    }
                    const ItemOutcome& before = outcome.items.at(blocker);
                    if (before.state != ItemState::Done && before.state != ItemState::Same) {
                        refusal = blockedReason().arg(plan.items.at(blocker).name);
                        break;
                    }
                    replaceable.push_back(before.source.id);
                }
            }
            if (waiting && refusal.isEmpty())
                break;
            ++next;
            if (callbacks.starting)
                callbacks.starting(index, ++started, count);
            if (!refusal.isEmpty()) {
                ItemOutcome result;
                result.state = ItemState::Failed;
                result.error = refusal;
                state.bytesDone.fetch_add(sizes.at(index));
                end(index, result);
                continue;
            }
            ++inFlight;
            const bool targetExisted = schedule.targetExisted.at(index);
            const qint64 size = sizes.at(index);
            pool.start([&state, &item, move, targetExisted, replaceable, size, countBytes, index] {
                ItemOutcome result = runItem(item, move, targetExisted, replaceable, state, size, countBytes);
                std::lock_guard<std::mutex> lock(state.mutex);
                state.ended.emplace_back(index, std::move(result));
                state.wake.notify_one();
            });
        }

        if (inFlight == 0 && (next >= count || state.stop.load()))
            break;
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            if (polling)
                state.wake.wait_for(lock, PollInterval, [&] { return !state.ended.empty(); });
            else
                state.wake.wait(lock, [&] { return !state.ended.empty(); });
        }

        // Hand on what the workers finished; every callback comes from this thread, one at a time.
        std::deque<std::pair<int, ItemOutcome>> finished;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            finished.swap(state.ended);
        }
        for (const auto& [index, result] : finished) {
            --inFlight;
            end(index, result);
        }
        reportBytes();
        // Also while every worker is busy: a cancel must reach the files under way.
        askStop();
    }
    reportBytes();
    return outcome;
}

QString batchReport(const BatchPlan& plan, const BatchOutcome& outcome)
{
    QStringList parts;
    if (plan.outOfRange && !outcome.cancelled) {
        parts << QStringLiteral("連番が範囲 (0～9999) の外です: %1\n%2 個のファイルはコピーしていません。")
                     .arg(plan.badNumber)
                     .arg(plan.notCopied.size());
    }
    const int failed = outcome.failedCount();
    if (failed > 0) {
        QString text = QStringLiteral("%1 個のファイルをコピーできませんでした。\n").arg(failed);
        int listed = 0;
        for (qsizetype i = 0; i < plan.items.size() && listed < ReportedNames; ++i) {
            const ItemOutcome& item = outcome.items.at(i);
            if (item.state != ItemState::Failed)
                continue;
            text += QStringLiteral("\n%1: %2").arg(plan.items.at(i).name, item.error);
            ++listed;
        }
        if (failed > listed)
            text += QStringLiteral("\nほか %1 個").arg(failed - listed);
        parts << text;
    }
    const int trashed = outcome.trashedCount();
    if (trashed > 0) {
        // Named as the user knew them: the name the new copy took.
        QString text = QStringLiteral("同じ名前の既存のファイル %1 個をごみ箱に移しました。\n").arg(trashed);
        int listed = 0;
        for (qsizetype i = 0; i < plan.items.size() && listed < ReportedNames; ++i) {
            if (outcome.items.at(i).trashed.isEmpty())
                continue;
            text += QLatin1Char('\n') + plan.items.at(i).newName;
            ++listed;
        }
        if (trashed > listed)
            text += QStringLiteral("\nほか %1 個").arg(trashed - listed);
        parts << text;
    }
    return parts.join(QStringLiteral("\n\n"));
}
