#include "BatchSchedule.h"

#include "FileCopy.h"
#include "FolderScan.h"
#include "NativeName.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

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
    const T* known(QStringView folder) const { return m_value && folder == m_folder ? &*m_value : nullptr; }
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

// The batch's sources, as a target may name them.
class SourceIndex
{
public:
    explicit SourceIndex(const BatchPlan& plan);
    // The items whose sources a target names, by identity or by name, but the item's own.
    QList<int> blockersOf(int item, const QString& target, const FileIdentity& id) const;
    bool neverCopied(const FileIdentity& id) const { return m_neverCopied.contains(keyOf(id)); }
    // The item's source as identified when the index was made.
    const std::optional<FileIdentity>& identity(int item) const { return m_ids.at(item); }

private:
    static QString nameOf(const QString& path);

    QHash<IdentityKey, QList<int>> m_byId;
    // Also by name: where a file system ignores case and gives each spelling its own inode
    // number (FAT through FUSE), the identity alone would miss a selected file at a target.
    QHash<QString, QList<int>> m_byName;
    QSet<IdentityKey> m_neverCopied;
    QList<std::optional<FileIdentity>> m_ids;
};

SourceIndex::SourceIndex(const BatchPlan& plan) : m_ids(plan.items.size())
{
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        m_ids[i] = fileIdentity(plan.items.at(i).oldName);
        if (const auto& id = m_ids.at(i))
            m_byId[keyOf(*id)].push_back(static_cast<int>(i));
        m_byName[nameOf(plan.items.at(i).oldName)].push_back(static_cast<int>(i));
    }
    for (const QString& name : plan.notCopied) {
        if (const auto id = fileIdentity(name))
            m_neverCopied.insert(keyOf(*id));
    }
}

QList<int> SourceIndex::blockersOf(int item, const QString& target, const FileIdentity& id) const
{
    QList<int> items;
    for (const int j : m_byId.value(keyOf(id)) + m_byName.value(nameOf(target))) {
        if (j != item && !items.contains(j))
            items.push_back(j);
    }
    return items;
}

QString SourceIndex::nameOf(const QString& path)
{
    const QFileInfo info(path);
    return QDir::cleanPath(info.path()) + QLatin1Char('/') + nameKey(info.fileName());
}

// Which targets may exist: only those can hide a selected file, and in the common case none does,
// so that the sources need no look at all. One read of each target folder tells which names are
// there at all; a folder much larger than the batch is not read.
class TargetFolders
{
public:
    explicit TargetFolders(qsizetype items) : m_readLimit(std::max<qsizetype>(256, 4 * items)) {}
    bool mayExist(const QString& target);

private:
    using Names = std::optional<QSet<QString>>; // nothing: not read
    const Names& namesIn(QStringView folder);

    const qsizetype m_readLimit;
    QHash<QString, Names> m_present;
    FolderMemo<Names> m_last;
};

bool TargetFolders::mayExist(const QString& target)
{
    const auto [folder, name] = splitPath(target);
    const Names& keys = namesIn(folder);
    // An empty folder is the common case: no name needs its key made.
    return !keys || (!keys->isEmpty() && keys->contains(nameKey(name.toString())));
}

const TargetFolders::Names& TargetFolders::namesIn(QStringView folder)
{
    if (const Names* known = m_last.known(folder))
        return *known;
    const QString path = folder.toString();
    auto it = m_present.find(path);
    if (it == m_present.end()) {
        Names read;
        if (const std::optional<QStringList> names = scanAllNames(path, m_readLimit)) {
            read.emplace();
            read->reserve(names->size());
            for (const QString& entry : *names)
                read->insert(nameKey(entry));
        }
        it = m_present.insert(path, std::move(read));
    }
    return *m_last.remember(path, it.value());
}

// What the file at item's target (identity `target`) is to the batch, and what the item needs of it.
void judgeTarget(const BatchPlan& plan, int i, const FileIdentity& target, const SourceIndex& sources,
                 BatchSchedule& schedule)
{
    const BatchItem& item = plan.items.at(i);
    // The item's own source at its target (a hard link, another spelling) is no blocker.
    schedule.blockers[i] = sources.blockersOf(i, item.newName, target);
    schedule.overwritesNeverCopied[i] = sources.neverCopied(target);
    // The item's own file at its target (another spelling on FAT, a hard link) makes no way: the run's
    // own answer to "is this the same file".
    const bool anothers = !schedule.blockers.at(i).isEmpty() || schedule.overwritesNeverCopied.at(i);
    schedule.ownFile[i] = !anothers && ((sources.identity(i) && *sources.identity(i) == target) ||
                                        isSameFile(item.oldName, item.newName));
    schedule.toTrash[i] = !anothers && !schedule.ownFile.at(i);
    // A file that came to the name after the slot's number was set is another's new file: the item
    // claims a free name instead, as for a name taken after the plan (see runItem).
    if (schedule.toTrash.at(i) && plan.namesWhenNumbered &&
        !plan.namesWhenNumbered->contains(splitPath(item.newName).second.toString())) {
        schedule.toTrash[i] = false;
        schedule.targetExisted[i] = false;
        schedule.cameAfter[i] = true;
    }
}
} // namespace

BatchSchedule lookAtTargets(const BatchPlan& plan)
{
    const qsizetype n = plan.items.size();
    BatchSchedule schedule;
    schedule.blockers.resize(n);
    schedule.targetExisted = QList<bool>(n, false);
    schedule.overwritesNeverCopied = QList<bool>(n, false);
    schedule.toTrash = QList<bool>(n, false);
    schedule.cameAfter = QList<bool>(n, false);
    schedule.ownFile = QList<bool>(n, false);

    TargetFolders folders(n);
    QList<std::optional<FileIdentity>> targets(n);
    bool anyTarget = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QString& target = plan.items.at(i).newName;
        if (folders.mayExist(target))
            targets[i] = fileIdentity(target);
        schedule.targetExisted[i] = targets[i].has_value();
        anyTarget = anyTarget || targets[i].has_value();
    }
    if (!anyTarget)
        return schedule;
    const SourceIndex sources(plan);
    for (qsizetype i = 0; i < n; ++i) {
        if (targets[i])
            judgeTarget(plan, static_cast<int>(i), *targets[i], sources, schedule);
    }
    return schedule;
}

void orderItems(BatchSchedule& schedule)
{
    // Depth-first, blockers first, in file-list order otherwise. Iterative: renumbering a long
    // series in its own folder makes a chain as long as the series.
    enum Mark : char
    {
        White,
        Grey,
        Black
    };
    const qsizetype n = schedule.blockers.size();
    std::vector<char> mark(static_cast<size_t>(n), White);
    schedule.order.clear();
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
}

BatchSchedule scheduleBatch(const BatchPlan& plan)
{
    BatchSchedule schedule = lookAtTargets(plan);
    orderItems(schedule);
    return schedule;
}

BatchMedium::BatchMedium(const BatchPlan& plan)
{
    const QString folder = planDestination(plan);
    if (folder.isEmpty())
        return;
    struct stat st;
    if (::stat(NativeName::encode(folder).constData(), &st) == 0)
        m_device = st.st_dev;
    m_limits = mediumLimits(folder);
}

BatchMedium::Source BatchMedium::measure(const QString& name) const
{
    const QByteArray native = NativeName::encode(name);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return {};
    if (S_ISREG(st.st_mode))
        return {st.st_size, false, onDestination(st.st_dev)};
    if (S_ISLNK(st.st_mode) && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode))
        return {st.st_size, true, false};
    return {};
}

bool BatchMedium::refuses(const QString& source) const
{
    // Without a largest file nothing is refused, and no source needs a look.
    return m_limits.largestFile && refuses(measure(source).size);
}

qint64 BatchMedium::spaceFor(int item, const Source& source, bool move, const BatchSchedule& schedule) const
{
    if ((move && source.renamed) || refuses(source.size) || schedule.ownFile.at(item) ||
        schedule.overwritesNeverCopied.at(item))
        return 0;
    return spaceTaken(source.size, m_limits);
}

bool BatchMedium::renamesOnly(const BatchPlan& plan) const
{
    QHash<QString, std::optional<dev_t>> folders;
    FolderMemo<std::optional<dev_t>> lastFolder;
    const auto onDestination = [&](const QString& name) {
        const QStringView folder = splitPath(name).first;
        const std::optional<dev_t>* device = lastFolder.known(folder);
        if (!device) {
            const QString path = folder.toString();
            auto it = folders.find(path);
            if (it == folders.end()) {
                const std::optional<FileIdentity> id = fileIdentity(path);
                it = folders.insert(path, id ? std::optional<dev_t>(id->device) : std::nullopt);
            }
            device = lastFolder.remember(path, it.value());
        }
        return *device && this->onDestination(**device);
    };
    for (const BatchItem& item : plan.items) {
        if (!onDestination(item.oldName))
            return false;
    }
    return true;
}
