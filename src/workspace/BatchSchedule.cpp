#include "BatchSchedule.h"

#include "FileCopy.h"
#include "FolderScan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <optional>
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

} // namespace

BatchSchedule scheduleBatch(const BatchPlan& plan)
{
    const qsizetype n = plan.items.size();
    BatchSchedule schedule;
    schedule.blockers.resize(n);
    schedule.targetExisted = QList<bool>(n, false);
    schedule.overwritesNeverCopied = QList<bool>(n, false);
    schedule.toTrash = QList<bool>(n, false);
    schedule.cameAfter = QList<bool>(n, false);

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
        QList<std::optional<FileIdentity>> sourceIds(n);
        for (qsizetype i = 0; i < n; ++i) {
            sourceIds[i] = fileIdentity(plan.items.at(i).oldName);
            if (const auto& id = sourceIds.at(i))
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
            // The item's own file at its target (another spelling on FAT, a hard link) makes no way:
            // the run's own answer to "is this the same file".
            schedule.toTrash[i] = blockers.isEmpty() && !schedule.overwritesNeverCopied.at(i) &&
                                  !(sourceIds.at(i) && *sourceIds.at(i) == *targets[i]) &&
                                  !isSameFile(plan.items.at(i).oldName, plan.items.at(i).newName);
            // A file that came to the name after the slot's number was set is another's new file:
            // the item claims a free name instead, as for a name taken after the plan (see runItem).
            if (schedule.toTrash.at(i) && plan.namesWhenNumbered &&
                !plan.namesWhenNumbered->contains(splitPath(plan.items.at(i).newName).second.toString())) {
                schedule.toTrash[i] = false;
                schedule.targetExisted[i] = false;
                schedule.cameAfter[i] = true;
            }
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
    std::vector<char> mark(static_cast<size_t>(n), White);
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

    schedule.place = QList<int>(n, 0);
    for (qsizetype p = 0; p < n; ++p)
        schedule.place[schedule.order.at(p)] = static_cast<int>(p);
    schedule.isBlocker = QList<bool>(n, false);
    for (const QList<int>& blockers : std::as_const(schedule.blockers)) {
        for (const int blocker : blockers)
            schedule.isBlocker[blocker] = true;
    }
    return schedule;
}

bool BatchSchedule::inLoop(int item) const
{
    for (const int blocker : blockers.at(item)) {
        if (!runsBefore(blocker, item))
            return true;
    }
    return false;
}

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
