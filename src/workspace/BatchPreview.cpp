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

// The names the destination's file system refuses.
struct NameRules
{
    long nameMax = -1;
    bool fat = false;

    explicit NameRules(const QString& folder)
    {
        if (folder.isEmpty())
            return;
        nameMax = ::pathconf(NativeName::encode(folder).constData(), _PC_NAME_MAX);
        fat = refusesFatNames(folder);
    }
    unsigned marks(const QString& name) const
    {
        unsigned marks = 0;
        if (nameMax > 0 && NativeName::encode(name).size() > nameMax)
            marks |= PreviewMark::NameTooLong;
        if (fat && fatRefusesName(name))
            marks |= PreviewMark::NameRefused;
        return marks;
    }
};

// What the names and the folders tell of a batch's rows.
struct RowsLooked
{
    QList<qint64> sizes;
    qint64 needed = 0;
    // The files this batch sends to the Trash: no longer in the folder when the run is over.
    QList<FileIdentity> leaving;
    QStringList leavingNames;
};

// Each row's size and marks, as the run will find them (the run's own schedule and medium); false
// when stopped.
bool lookAtRows(const BatchPlan& plan, bool move, const PreviewSink& sink, const std::atomic<bool>& stop,
                RowsLooked& looked)
{
    const QList<PreviewRow> rows = previewRows(plan);
    const NameRules names(planDestination(plan));
    const BatchMedium medium(plan);
    const BatchSchedule schedule = lookAtTargets(plan);
    looked.sizes = QList<qint64>(rows.size(), -1);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (stop.load(std::memory_order_relaxed))
            return false;
        const BatchMedium::Source source = medium.measure(rows.at(i).oldName);
        looked.sizes[i] = source.size;
        unsigned marks = rows.at(i).marks;
        if (i < plan.items.size()) {
            looked.needed += medium.spaceFor(int(i), source, move, schedule);
            marks |= names.marks(rows.at(i).newName);
            // Refused, it leaves its target where it is.
            if (medium.refuses(source.size)) {
                marks |= PreviewMark::TooLarge;
            } else if (schedule.toTrash.at(i)) {
                marks |= PreviewMark::ToTrash;
                if (const std::optional<FileIdentity> target = fileIdentity(plan.items.at(i).newName))
                    looked.leaving.push_back(*target);
                looked.leavingNames.push_back(rows.at(i).newName);
            }
        }
        if (sink.looked)
            sink.looked(int(i), looked.sizes[i], marks);
    }
    return true;
}

// Which selected files the destination already holds; false when stopped.
bool findTwins(const BatchPlan& plan, const RowsLooked& looked, const PreviewSink& sink,
               const std::atomic<bool>& stop)
{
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
    const QString folder = planDestination(plan);
    SameContentFinder finder(folder, std::move(counted));
    reader = &finder;
    const bool listed = !folder.isEmpty() && finder.scan();
    finder.setLeaving(looked.leaving, looked.leavingNames);
    QList<qint64> asked;
    for (qsizetype i = 0; listed && i < plan.items.size(); ++i) {
        if (looked.sizes[i] >= 0 && finder.sizeMatches(looked.sizes[i]))
            asked.push_back(looked.sizes[i]);
    }
    if (sink.measured)
        sink.measured(looked.needed, listed ? finder.bytesToRead(asked) : 0);
    for (qsizetype i = 0; listed && i < plan.items.size(); ++i) {
        if (looked.sizes[i] < 0 || !finder.sizeMatches(looked.sizes[i]))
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
} // namespace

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

qint64 spaceNeeded(const BatchPlan& plan, bool move)
{
    const BatchMedium medium(plan);
    const BatchSchedule schedule = lookAtTargets(plan);
    qint64 total = 0;
    for (qsizetype i = 0; i < plan.items.size(); ++i)
        total += medium.spaceFor(int(i), medium.measure(plan.items.at(i).oldName), move, schedule);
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
    RowsLooked looked;
    return lookAtRows(plan, move, sink, stop, looked) && findTwins(plan, looked, sink, stop);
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
