#pragma once

#include <QObject>

#include <functional>

// An event filter made of one function: what it returns, the filter returns.
class EventHook : public QObject
{
public:
    EventHook(std::function<bool(QObject*, QEvent*)> hook, QObject* parent)
        : QObject(parent), m_hook(std::move(hook))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override { return m_hook(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_hook;
};
