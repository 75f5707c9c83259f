#pragma once

#include "Texts.h"
#include "ui/DesktopHost.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QTimer;

// The desktop host with its real message boxes, but a chosen program folder and a counted program end,
// so window tests can drive the boxes the user sees with real keys and clicks.
class RealBoxHost : public DesktopHost
{
public:
    explicit RealBoxHost(QString folder) : DesktopHost(Texts::answers()), m_folder(std::move(folder)) {}
    QString programFolder() const override { return m_folder; }
    void programEnd() override { ++m_ends; }
    int programEnds() const { return m_ends; }

private:
    QString m_folder;
    int m_ends = 0;
};

// Acts on the real message boxes as they open, one step per box, in order: first tries to get rid of the
// box without answering (Esc, then the window manager's close), notes whether it stayed, then clicks the
// button whose caption is given. An empty caption is for a box that Esc is expected to close; a box that
// stays open with nothing to click, or that comes with no step left, is shut without an answer and counted.
class BoxHand : public QObject
{
public:
    struct Step
    {
        QString button;          // caption of the button to click after the attempts, e.g. "いいえ(&N)"
        bool tryToEscape = true; // press Esc and close the box's window first
    };
    struct Seen
    {
        QString text;
        bool stayedAfterEscape = false; // still open after Esc and the close
    };

    BoxHand();
    void queue(const QList<Step>& steps) { m_steps.append(steps); }
    const QList<Seen>& seen() const { return m_seen; }
    QStringList seenTexts() const;
    int pendingSteps() const { return static_cast<int>(m_steps.size()); }
    // Boxes that had no step, or no button to click: they were shut without an answer.
    int failures() const { return m_failures; }
    // Called with every box as it is found open, before any step acts on it.
    std::function<void(QMessageBox*)> onShown;

private:
    void poll();
    void act(QMessageBox* box);
    void giveUp(QMessageBox* box, const char* why);

    QTimer* m_timer;
    QList<Step> m_steps;
    QList<Seen> m_seen;
    int m_failures = 0;
};
