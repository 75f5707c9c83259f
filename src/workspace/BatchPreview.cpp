#include "BatchPreview.h"

#include "BatchSchedule.h"
#include "FileCopy.h"
#include "MediumKind.h"
#include "NativeName.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QString fileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

qint64 sizeOf(const QString& path, dev_t* device = nullptr)
{
    struct stat st;
    if (::stat(NativeName::encode(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    if (device)
        *device = st.st_dev;
    return st.st_size;
}

std::optional<dev_t> deviceOf(const QString& folder)
{
    struct stat st;
    if (::stat(NativeName::encode(folder).constData(), &st) != 0)
        return std::nullopt;
    return st.st_dev;
}

// The space one source takes at the destination: nothing for a rename within its file system, nor
// for a file the run refuses.
qint64 spaceFor(qint64 size, dev_t device, bool move, const std::optional<dev_t>& destination,
                const MediumLimits& limits)
{
    if (size <= 0 || (move && destination && device == *destination) || tooLargeFor(size, limits))
        return 0;
    return spaceTaken(size, limits);
}
} // namespace

bool refusedByMedium(const QString& source, const MediumLimits& destination)
{
    return destination.largestFile && tooLargeFor(sizeOf(source), destination);
}

QList<PreviewRow> previewRows(const BatchPlan& plan)
{
    QList<PreviewRow> rows;
    rows.reserve(plan.items.size() + plan.notCopied.size());
    for (const BatchItem& item : plan.items)
        rows.push_back({item.name, item.oldName, fileNamePart(item.newName), -1, 0, {}});
    for (const QString& full : plan.notCopied)
        rows.push_back({fileNamePart(full), full, {}, -1, PreviewMark::OutOfRange, {}});
    return rows;
}

QString planDestination(const BatchPlan& plan)
{
    if (plan.items.isEmpty())
        return {};
    const QString& target = plan.items.constFirst().newName;
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : target.left(slash);
}

qint64 spaceNeeded(const BatchPlan& plan, bool move)
{
    const QString folder = planDestination(plan);
    const std::optional<dev_t> destination = deviceOf(folder);
    const MediumLimits limits = mediumLimits(folder);
    qint64 total = 0;
    for (const BatchItem& item : plan.items) {
        dev_t device = 0;
        const qint64 size = sizeOf(item.oldName, &device);
        total += spaceFor(size, device, move, destination, limits);
    }
    return total;
}

std::optional<qint64> freeSpace(const QString& folder)
{
    // Asked of the medium by a thread of its own: a share whose server stopped answering holds
    // statfs for as long as it is away, and the window asks this before a batch.
    auto ask =
        std::make_shared<std::packaged_task<std::optional<qint64>()>>([folder]() -> std::optional<qint64> {
            const QStorageInfo storage(folder);
            if (!storage.isValid() || !storage.isReady())
                return std::nullopt;
            return storage.bytesAvailable();
        });
    std::future<std::optional<qint64>> answer = ask->get_future();
    std::thread([ask] { (*ask)(); }).detach();
    if (answer.wait_for(std::chrono::seconds(2)) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

bool examineBatch(const BatchPlan& plan, bool move, const PreviewSink& sink, const std::atomic<bool>& stop)
{
    const QList<PreviewRow> rows = previewRows(plan);
    const QString folder = planDestination(plan);
    const std::optional<dev_t> destination = deviceOf(folder);
    const long nameMax =
        folder.isEmpty() ? -1 : ::pathconf(NativeName::encode(folder).constData(), _PC_NAME_MAX);
    const bool fat = !folder.isEmpty() && refusesFatNames(folder);
    const MediumLimits limits = folder.isEmpty() ? MediumLimits() : mediumLimits(folder);
    // What the run will find at the targets, as the run finds it.
    const BatchSchedule schedule = scheduleBatch(plan);

    QList<qint64> sizes(rows.size(), -1);
    qint64 needed = 0;
    QList<FileIdentity> leaving;
    QStringList leavingNames;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (stop.load(std::memory_order_relaxed))
            return false;
        dev_t device = 0;
        sizes[i] = sizeOf(rows.at(i).oldName, &device);
        unsigned marks = rows.at(i).marks;
        if (i < plan.items.size()) {
            needed += spaceFor(sizes[i], device, move, destination, limits);
            const QString& newName = rows.at(i).newName;
            if (nameMax > 0 && NativeName::encode(newName).size() > nameMax)
                marks |= PreviewMark::NameTooLong;
            if (fat && fatRefusesName(newName))
                marks |= PreviewMark::NameRefused;
            // Refused, it leaves its target where it is.
            if (tooLargeFor(sizes[i], limits)) {
                marks |= PreviewMark::TooLarge;
            } else if (schedule.toTrash.at(i)) {
                marks |= PreviewMark::ToTrash;
                if (const std::optional<FileIdentity> target = fileIdentity(plan.items.at(i).newName))
                    leaving.push_back(*target);
                leavingNames.push_back(newName);
            }
        }
        if (sink.looked)
            sink.looked(int(i), sizes[i], marks);
    }

    // The progress follows every piece read, not only every file: one large file takes its time.
    const SameContentFinder* reader = nullptr;
    FileHashFunction counted = [&](int fd, const std::atomic<bool>* flag,
                                   const std::function<void(qint64)>& bytes) {
        return hashWholeFile(fd, flag, [&](qint64 n) {
            bytes(n);
            if (sink.reading && reader)
                sink.reading(reader->bytesRead());
        });
    };
    SameContentFinder finder(folder, std::move(counted));
    reader = &finder;
    const bool listed = !folder.isEmpty() && finder.scan();
    // A file this batch sends to the Trash is no longer in the folder when the run is over: no twin.
    finder.setLeaving(leaving, leavingNames);
    QList<qint64> asked;
    if (listed) {
        for (qsizetype i = 0; i < plan.items.size(); ++i) {
            if (sizes[i] >= 0 && finder.sizeMatches(sizes[i]))
                asked.push_back(sizes[i]);
        }
    }
    if (sink.measured)
        sink.measured(needed, listed ? finder.bytesToRead(asked) : 0);
    if (!listed)
        return true;

    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        if (sizes[i] < 0 || !finder.sizeMatches(sizes[i]))
            continue;
        QString twin;
        const SameContentFinder::Answer answer = finder.find(plan.items.at(i).oldName, &stop, &twin);
        if (answer == SameContentFinder::Answer::Stopped)
            return false;
        if (answer == SameContentFinder::Answer::Found && sink.same)
            sink.same(int(i), twin);
        if (sink.reading)
            sink.reading(finder.bytesRead());
    }
    return true;
}

BatchRequest requestWithout(const BatchRequest& request, const QList<int>& items)
{
    BatchRequest rest = request;
    QList<int> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
        if (*it >= 0 && *it < rest.selectedNames.size()) {
            rest.selectedNames.removeAt(*it);
            // A drop's names keep their own folders, by position.
            if (*it < rest.sourceFolders.size())
                rest.sourceFolders.removeAt(*it);
        }
    }
    return rest;
}
