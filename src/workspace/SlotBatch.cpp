#include "SlotBatch.h"

#include "FolderBrowser.h"
#include "FolderScan.h"
#include "NaturalOrder.h"
#include "Paths.h"
#include "SlotAccess.h"

#include <QHash>
#include <QSet>
#include <QThread>

#include <utility>

namespace {
// How often what the batch shows is brought up to date while it runs: quick enough for the eye.
constexpr int ShowIntervalMs = 20;
} // namespace

SlotBatch::SlotBatch(SlotAccess& slots, int index, bool move, BatchRequest request, BatchPlan plan,
                     const BatchOptions& options, QObject* parent)
    : QObject(parent), m_slots(slots), m_index(index), m_move(move), m_options(options),
      m_request(std::move(request)), m_plan(std::move(plan)), m_shownNumber(m_request.startNumber)
{
    setObjectName(QStringLiteral("SlotBatch"));
    m_record.slot = index;
    m_record.move = move;
    m_record.destination = m_request.newPath;
    m_record.numberBefore = m_request.startNumber;
    m_showClock.setInterval(ShowIntervalMs);
    connect(&m_showClock, &QTimer::timeout, this, &SlotBatch::showNews);
}

SlotBatch::~SlotBatch()
{
    if (!m_worker)
        return;
    // A stopped run ends within its grace even where a medium does not answer.
    stop();
    m_worker->wait();
    delete m_worker;
}

BatchRequest SlotBatch::makeRequest(const SlotAccess& slots, const FolderBrowser& browser, int index)
{
    BatchRequest request;
    request.newPath = slots.copyPath(index);
    request.oldPath = Paths::withSeparator(browser.dirPath());
    request.fixedPart = slots.fileName(index);
    request.startNumber = slots.fileNo(index);
    request.namesWhenNumbered = slots.namesWhenNumbered(index);
    // In list order, so that files are numbered as listed, not as clicked.
    const int count = browser.fileCount();
    for (const int row : browser.selectedFiles()) {
        if (row < count)
            request.selectedNames.push_back(browser.fileNameAt(row));
    }
    return request;
}

BatchRequest SlotBatch::requestFromFiles(const SlotAccess& slots, int index, const QStringList& fullNames)
{
    BatchRequest request;
    request.newPath = slots.copyPath(index);
    request.fixedPart = slots.fileName(index);
    request.startNumber = slots.fileNo(index);
    request.namesWhenNumbered = slots.namesWhenNumbered(index);

    QStringList folders;
    QHash<QString, QStringList> names;
    QSet<QString> seen;
    for (const QString& fullName : fullNames) {
        if (seen.contains(fullName))
            continue;
        seen.insert(fullName);
        if (const Result check = checkFileToCopy(fullName); !check.ok()) {
            request.leftOut.push_back({fullName, check});
            continue;
        }
        const qsizetype slash = fullName.lastIndexOf(Paths::separator());
        const QString folder = fullName.left(slash + 1);
        auto it = names.find(folder);
        if (it == names.end()) {
            folders.push_back(folder);
            it = names.insert(folder, {});
        }
        it->push_back(fullName.mid(slash + 1));
    }
    for (const QString& folder : std::as_const(folders)) {
        QStringList& group = names[folder];
        sortNatural(group);
        for (const QString& name : std::as_const(group)) {
            request.selectedNames.push_back(name);
            request.sourceFolders.push_back(folder);
        }
    }
    request.oldPath = folders.value(0);
    // Files of one folder are asked for as a click asks for them.
    if (folders.size() < 2)
        request.sourceFolders.clear();
    return request;
}

void SlotBatch::start()
{
    if (m_worker || m_run)
        return;
    BatchOptions options = m_options;
    options.stop = m_stop;
    options.measure = true;
    m_run = std::make_unique<BatchRun>(m_plan, m_move, std::move(options));
    m_worker = QThread::create([this] {
        BatchCallbacks callbacks;
        callbacks.starting = [this](int item, int place, int count) { onStarting(item, place, count); };
        callbacks.finished = [this](int item, const ItemOutcome& outcome) { onFinished(item, outcome); };
        m_outcome = m_run->run(callbacks);
    });
    // Queued: it comes on this thread, once the worker has made its last change.
    connect(m_worker, &QThread::finished, this, &SlotBatch::onEnded);
    m_showClock.start();
    m_worker->start();
}

void SlotBatch::onStarting(int item, int place, int count)
{
    const int number = m_plan.items.at(item).number;
    m_inFlight.emplace(number, std::make_pair(item, place));
    m_count = count;
    m_lastStarted = item;
    publish();
}

void SlotBatch::onFinished(int item, const ItemOutcome& outcome)
{
    const int number = m_plan.items.at(item).number;
    for (auto it = m_inFlight.find(number); it != m_inFlight.end() && it->first == number; ++it) {
        if (it->second.first == item) {
            m_inFlight.erase(it);
            break;
        }
    }
    // An item abandoned by a cancel took no number; one whose planned name was taken took another;
    // one whose result is unknown may yet take its own.
    const int took = outcome.number >= 0 ? outcome.number : number;
    if (outcome.state != ItemState::NotRun && (!m_highestEnded || took > *m_highestEnded))
        m_highestEnded = took;
    m_endOrder.push_back(item);
    publish();
}

void SlotBatch::publish()
{
    const QMutexLocker lock(&m_standingLock);
    m_standing.highestEnded = m_highestEnded;
    m_standing.count = m_count;
    if (m_inFlight.empty()) {
        // Between two items the last one stays shown.
        m_standing.lowest.reset();
        return;
    }
    m_standing.lowest = m_inFlight.begin()->first;
    m_standing.current = m_inFlight.begin()->second;
}

void SlotBatch::showNews()
{
    Standing standing;
    {
        const QMutexLocker lock(&m_standingLock);
        standing = m_standing;
    }
    // The file under way (the lowest when several are), or the next number.
    showNumber(standing);
    if (standing.current && m_current != standing.current->first) {
        m_current = standing.current->first;
        Q_EMIT currentChanged(standing.current->first, standing.current->second, standing.count);
    }
    showBytes();
}

void SlotBatch::onEnded()
{
    m_showClock.stop();
    showNews();
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    m_run.reset();
    keepRecord();
    // Nothing under way any more: the number the next file gets.
    showNumber({std::nullopt, m_highestEnded, std::nullopt, m_count});
    Q_EMIT ended();
}

void SlotBatch::keepRecord()
{
    // The record in the order the items ended, which is the order undo reverses. An item whose result
    // is unknown is left out: undo touches only what surely happened.
    for (const int index : std::as_const(m_endOrder)) {
        const ItemOutcome& outcome = m_outcome.items.at(index);
        const bool wrote = outcome.state == ItemState::Done;
        if (!wrote && outcome.trashed.isEmpty())
            continue;
        const BatchItem& item = m_plan.items.at(index);
        BatchRecordItem entry;
        entry.source = item.oldName;
        entry.target = outcome.newName.isEmpty() ? item.newName : outcome.newName;
        entry.wrote = wrote;
        entry.written = outcome.written;
        entry.trashed = outcome.trashed;
        entry.sourceRead = outcome.sourceRead;
        m_record.items.push_back(std::move(entry));
    }
}

void SlotBatch::showBytes()
{
    // Only the latest figures matter.
    if (const auto bytes = m_run ? m_run->bytes() : std::nullopt; bytes && bytes != m_bytesShown) {
        m_bytesShown = bytes;
        Q_EMIT progressed(bytes->first, bytes->second);
    }
}

void SlotBatch::showNumber(const Standing& standing)
{
    const QString text = standing.lowest ? paddedSequence(*standing.lowest)
                                         : nextSequenceText(m_request.startNumber, standing.highestEnded);
    if (text == m_shownNumber)
        return;
    m_shownNumber = text;
    m_slots.setFileNo(m_index, text);
}
