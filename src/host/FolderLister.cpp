#include "FolderLister.h"

#include "FolderScan.h"
#include "NativeName.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {
using Clock = std::chrono::steady_clock;

// How long the caller waits for an answer before it handles its own events again: short enough
// that a window painted meanwhile does not stutter.
constexpr std::chrono::milliseconds EventsEvery{20};

FolderListing lookAt(const QString& folder, std::atomic<qint64>* seen)
{
    FolderListing listing;
    listing.state = FolderListing::State::NotFolder;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    struct stat st;
    // A NUL would end the name the system is given: another folder than the text names.
    if (folder.isEmpty() || folder.contains(QChar(0)) || !QDir::isAbsolutePath(clean) ||
        ::stat(NativeName::encode(clean).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return listing;
    listing.state = FolderListing::State::Listed;
    seen->fetch_add(1, std::memory_order_relaxed);
    listing.files = scanFolder(clean, EntryKind::Files, seen).value_or(QStringList());
    return listing;
}
} // namespace

// Shared with the threads, which may outlive the lister.
struct FolderLister::Shared
{
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<std::optional<FolderListing>> results;
    // When each look last showed progress (started, found the folder, read more entries), and how far.
    std::vector<std::optional<Clock::time_point>> moved;
    std::vector<qint64> lastSeen;
    std::unique_ptr<std::atomic<qint64>[]> seen; // entries read, by the threads
    std::vector<char> givenUp;
    int running = 0; // threads started and not given up that have not answered yet
    int next = 0;    // the next folder to start
};

FolderLister::FolderLister(const QStringList& folders, int limitMs, int sideBySide)
    : m_shared(std::make_shared<Shared>()), m_folders(folders), m_limitMs(limitMs),
      m_sideBySide(std::max(sideBySide, 1))
{
    const size_t n = static_cast<size_t>(folders.size());
    m_shared->results.resize(n);
    m_shared->moved.resize(n);
    m_shared->lastSeen.assign(n, 0);
    m_shared->seen = std::make_unique<std::atomic<qint64>[]>(n);
    m_shared->givenUp.assign(n, 0);
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    startMore();
}

FolderLister::~FolderLister() = default;

void FolderLister::startMore()
{
    Shared& s = *m_shared;
    while (s.running < m_sideBySide && s.next < m_folders.size()) {
        const int index = s.next++;
        s.moved[index] = Clock::now();
        ++s.running;
        std::thread([shared = m_shared, index, folder = m_folders.at(index)] {
            FolderListing listing = lookAt(folder, &shared->seen[index]);
            const std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->givenUp[index])
                return;
            shared->results[index] = std::move(listing);
            --shared->running;
            shared->answered.notify_all();
        }).detach();
    }
}

FolderListing FolderLister::take(int index)
{
    Shared& s = *m_shared;
    const auto limit = std::chrono::milliseconds(m_limitMs);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            s.answered.wait_for(lock, EventsEvery, [&] { return s.results[index].has_value(); });
            if (s.results[index]) {
                FolderListing listing = std::move(*s.results[index]);
                s.results[index].reset();
                startMore();
                return listing;
            }
            // A slow medium that still sends entries is waited for; one that sends nothing is not.
            if (const qint64 seen = s.seen[index].load(std::memory_order_relaxed);
                seen != s.lastSeen[index]) {
                s.lastSeen[index] = seen;
                s.moved[index] = Clock::now();
            }
            if (s.moved[index] && Clock::now() - *s.moved[index] >= limit) {
                s.givenUp[index] = 1;
                --s.running;
                startMore();
                return FolderListing{};
            }
            startMore();
        }
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}
