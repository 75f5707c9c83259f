#include "OffThread.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <mutex>
#include <thread>

void runWithin(QObject* receiver, std::function<void()> work, int limitMs,
               std::function<void(bool ended)> then)
{
    // Whether the answer is given, shared with a worker that may outlive the receiver: once it is, the
    // worker posts nothing more. The answer goes through the limit's timer, which goes with the receiver.
    struct State
    {
        std::mutex mutex;
        bool settled = false;
    };
    const auto state = std::make_shared<State>();
    auto* limit = new QTimer(receiver);
    limit->setSingleShot(true);
    const auto settle = [state, limit, then = std::move(then)](bool ended) {
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            if (state->settled)
                return;
            state->settled = true;
        }
        limit->deleteLater();
        then(ended);
    };
    QObject::connect(limit, &QTimer::timeout, limit, [settle] { settle(false); });
    // Gone before the answer: nothing is posted to it any more, and what was is dropped with it.
    QObject::connect(limit, &QObject::destroyed, [state] {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->settled = true;
    });
    limit->start(limitMs);
    std::thread([state, limit, settle, work = std::move(work)] {
        work();
        const std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->settled)
            QMetaObject::invokeMethod(
                limit, [settle] { settle(true); }, Qt::QueuedConnection);
    }).detach();
}
