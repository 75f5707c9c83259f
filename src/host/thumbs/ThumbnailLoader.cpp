#include "ThumbnailLoader.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <atomic>
#include <climits>

namespace {
std::atomic<int> jobsRunning{0};
}

// What a job shares with the loader: the stop and the keys still wanted. A job that starts for a key
// no longer wanted ends at once.
struct ThumbnailLoader::Shared
{
    std::atomic<bool> stop{false};
    QMutex mutex;
    QSet<int> wanted;

    bool takeWanted(int key)
    {
        const QMutexLocker lock(&mutex);
        return wanted.remove(key);
    }
};

ThumbnailLoader::ThumbnailLoader(Thumbnails::Settings settings, int workers, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_shared(std::make_shared<Shared>())
{
    m_pool.setMaxThreadCount(std::max(1, workers));
    qRegisterMetaType<Thumbnails::Picture>();
}

ThumbnailLoader::~ThumbnailLoader()
{
    stop();
}

int ThumbnailLoader::working()
{
    return jobsRunning.load();
}

void ThumbnailLoader::request(int key, const QString& fullName)
{
    if (m_asked.contains(key) || m_shared->stop.load())
        return;
    m_asked.insert(key);
    {
        const QMutexLocker lock(&m_shared->mutex);
        m_shared->wanted.insert(key);
    }
    // The newest request runs first: it is for what the user looks at now.
    const int priority = m_order < INT_MAX ? ++m_order : INT_MAX;
    m_pool.start(
        [this, shared = m_shared, settings = m_settings, key, fullName] {
            if (shared->stop.load() || !shared->takeWanted(key))
                return;
            ++jobsRunning;
            Thumbnails::Picture picture = Thumbnails::thumbnail(fullName, settings, shared->stop);
            if (!shared->stop.load()) {
                // Queued to the loader's thread; dropped if the loader has gone meanwhile.
                QMetaObject::invokeMethod(
                    this,
                    [this, key, picture = std::move(picture)] {
                        m_asked.remove(key);
                        Q_EMIT ready(key, picture);
                    },
                    Qt::QueuedConnection);
            }
            --jobsRunning;
        },
        priority);
}

void ThumbnailLoader::keepOnly(const QSet<int>& keys)
{
    const QMutexLocker lock(&m_shared->mutex);
    for (auto it = m_shared->wanted.begin(); it != m_shared->wanted.end();) {
        if (keys.contains(*it)) {
            ++it;
        } else {
            m_asked.remove(*it);
            it = m_shared->wanted.erase(it);
        }
    }
}

void ThumbnailLoader::stop()
{
    m_shared->stop.store(true);
    m_pool.clear();
    m_pool.waitForDone();
    m_asked.clear();
}
