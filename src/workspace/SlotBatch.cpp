#include "SlotBatch.h"

#include "FolderBrowser.h"
#include "FolderScan.h"
#include "NaturalOrder.h"
#include "Paths.h"
#include "SlotAccess.h"

#include <QEventLoop>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>

namespace {
// How often the owner's thread takes the worker's news: quick enough for the eye.
constexpr int DrainIntervalMs = 20;
} // namespace

void runOffThread(const std::function<void()>& work)
{
    QEventLoop loop;
    const std::unique_ptr<QThread> thread(QThread::create(work));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // Only an application that is quitting leaves the loop early; the work still ends first.
    thread->wait();
}

// --- The batch -----------------------------------------------------------------------------------

SlotBatch::SlotBatch(SlotAccess& slots, FolderBrowser& browser, int index, bool move,
                     const BatchOptions& options, QObject* parent)
    : SlotBatch(slots, index, move, makeRequest(slots, browser, index), {}, options, parent)
{
    m_plan = planBatch(m_request);
}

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
}

SlotBatch::~SlotBatch() = default;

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

BatchPlan SlotBatch::preview(const SlotAccess& slots, const FolderBrowser& browser, int index)
{
    return planBatch(makeRequest(slots, browser, index));
}

const BatchOutcome& SlotBatch::run()
{
    BatchCallbacks callbacks;
    callbacks.starting = [this](int item, int place, int count) {
        post({Event::Starting, item, place, count, {}});
    };
    callbacks.finished = [this](int item, const ItemOutcome& outcome) {
        post({Event::Finished, item, 0, 0, outcome});
    };
    BatchOptions options = m_options;
    options.stop = m_stop;
    options.measure = true;
    m_run = std::make_unique<BatchRun>(m_plan, m_move, std::move(options));

    // The news is fetched at a steady pace rather than sent one by one: a wake-up of this thread
    // per file would cost the small files more than their copying.
    QTimer fetch;
    fetch.setInterval(DrainIntervalMs);
    connect(&fetch, &QTimer::timeout, this, &SlotBatch::drain);
    fetch.start();
    runOffThread([&] { m_outcome = m_run->run(callbacks); });
    fetch.stop();
    drain();
    m_run.reset();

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

    m_inFlight.clear();
    showNumber();
    return m_outcome;
}

void SlotBatch::post(Event event)
{
    const QMutexLocker lock(&m_mutex);
    m_events.push_back(std::move(event));
}

void SlotBatch::drain()
{
    QList<Event> events;
    {
        const QMutexLocker lock(&m_mutex);
        events.swap(m_events);
    }
    for (const Event& event : std::as_const(events)) {
        const int number = m_plan.items.at(event.item).number;
        if (event.kind == Event::Starting) {
            m_inFlight.emplace(number, std::make_pair(event.item, event.place));
            m_count = event.count;
            Q_EMIT itemStarting(event.item, event.place, event.count);
            continue;
        }
        for (auto it = m_inFlight.find(number); it != m_inFlight.end() && it->first == number; ++it) {
            if (it->second.first == event.item) {
                m_inFlight.erase(it);
                break;
            }
        }
        // An item abandoned by a cancel took no number; one whose planned name was taken took another;
        // one whose result is unknown may yet take its own.
        const int took = event.outcome.number >= 0 ? event.outcome.number : number;
        if (event.outcome.state != ItemState::NotRun && (!m_highestEnded || took > *m_highestEnded))
            m_highestEnded = took;
        m_endOrder.push_back(event.item);
        Q_EMIT itemFinished(event.item, event.outcome);
    }
    // One write per burst: the file under way (the lowest when several are), or the next number.
    if (!events.isEmpty()) {
        showNumber();
        showCurrent();
    }
    // Only the latest figures matter.
    if (const auto bytes = m_run ? m_run->bytes() : std::nullopt; bytes && bytes != m_bytesShown) {
        m_bytesShown = bytes;
        Q_EMIT progressed(bytes->first, bytes->second);
    }
}

void SlotBatch::showCurrent()
{
    // Between two items the last one stays shown.
    if (m_inFlight.empty())
        return;
    const auto [item, place] = m_inFlight.begin()->second;
    if (m_current == item)
        return;
    m_current = item;
    Q_EMIT currentChanged(item, place, m_count);
}

void SlotBatch::showNumber()
{
    const QString text = m_inFlight.empty() ? nextSequenceText(m_request.startNumber, m_highestEnded)
                                            : paddedSequence(m_inFlight.begin()->first);
    if (text == m_shownNumber)
        return;
    m_shownNumber = text;
    m_slots.setFileNo(m_index, text);
}
