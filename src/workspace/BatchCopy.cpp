#include "BatchCopy.h"

#include "FileCopy.h"

#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>

#include <utility>

namespace {
using IdentityKey = QPair<quint64, quint64>;

IdentityKey keyOf(const FileIdentity& id)
{
    return {static_cast<quint64>(id.device), static_cast<quint64>(id.inode)};
}

// How many failed files the message names one by one.
constexpr int ReportedNames = 5;
} // namespace

int BatchOutcome::failedCount() const
{
    int count = 0;
    for (const ItemOutcome& item : items)
        count += item.state == ItemState::Failed ? 1 : 0;
    return count;
}

BatchSchedule scheduleBatch(const BatchPlan& plan)
{
    const qsizetype n = plan.items.size();
    BatchSchedule schedule;
    schedule.blockers.resize(n);
    schedule.same = QList<bool>(n, false);
    schedule.overwritesNeverCopied = QList<bool>(n, false);

    // Only targets that exist can hide a selected file; in the common case none does and the
    // sources need no look at all.
    QList<std::optional<FileIdentity>> targets(n);
    bool anyTarget = false;
    for (qsizetype i = 0; i < n; ++i) {
        targets[i] = fileIdentity(plan.items.at(i).newName);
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
            for (const int j : sources.value(key)) {
                if (j == i)
                    schedule.same[i] = true;
                else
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

BatchOutcome runBatch(const BatchPlan& plan, bool move, const BatchCallbacks& callbacks)
{
    const BatchSchedule schedule = scheduleBatch(plan);
    BatchOutcome outcome;
    outcome.items.resize(plan.items.size());
    const int count = static_cast<int>(plan.items.size());
    const CopyProgress progress = [&callbacks](qint64) {
        if (callbacks.tick)
            callbacks.tick();
        return true;
    };

    for (const int index : schedule.order) {
        if (callbacks.stopRequested && callbacks.stopRequested()) {
            outcome.cancelled = true;
            break;
        }
        const BatchItem& item = plan.items.at(index);
        if (callbacks.starting)
            callbacks.starting(index, outcome.processed + 1, count);

        ItemOutcome result;
        if (schedule.same.at(index)) {
            result.state = ItemState::Same;
        } else if (schedule.overwritesNeverCopied.at(index)) {
            result = {ItemState::Failed,
                      QStringLiteral("連番の範囲外で処理されない選択ファイルを上書きするため、"
                                     "コピーしませんでした")};
        } else {
            for (const int blocker : schedule.blockers.at(index)) {
                const ItemState state = outcome.items.at(blocker).state;
                if (state != ItemState::Done && state != ItemState::Same) {
                    result = {
                        ItemState::Failed,
                        QStringLiteral("先に処理するはずの %1 が処理できなかったため、上書きしませんでした")
                            .arg(plan.items.at(blocker).name)};
                    break;
                }
            }
            if (result.state != ItemState::Failed) {
                const FileResult done =
                    move ? moveFile(item.oldName, item.newName, ExistingTarget::Replace, progress)
                         : copyFile(item.oldName, item.newName, ExistingTarget::Replace, progress);
                result =
                    done.ok ? ItemOutcome{ItemState::Done, {}} : ItemOutcome{ItemState::Failed, done.reason};
            }
        }

        outcome.items[index] = result;
        ++outcome.processed;
        if (!outcome.highestNumber || item.number > *outcome.highestNumber)
            outcome.highestNumber = item.number;
        if (callbacks.finished)
            callbacks.finished(index, result);
    }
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
    return parts.join(QStringLiteral("\n\n"));
}
