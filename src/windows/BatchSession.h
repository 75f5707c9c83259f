#pragma once

#include "BatchPlan.h"
#include "BatchUndo.h"
#include "InputPause.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class BatchProgress;
class FolderBrowser;
class HostServices;
class QThread;
class QWidget;
class SlotAccess;
class SlotBatch;
struct BatchOptions;
struct Workspace;

// What a batch session needs of the main window, given once by the window.
struct SessionWindow
{
    QWidget* widget = nullptr; // paused while a command runs; the progress window centres on it
    HostServices* host = nullptr;
    Workspace* values = nullptr; // the window's named values, which follow each item
    SlotAccess* slots = nullptr;
    FolderBrowser* browser = nullptr;
    // The window's own settings, read as each batch starts (tests change them).
    const BatchOptions* options = nullptr;
    const int* progressDelayMs = nullptr;
    const int* destinationLimitMs = nullptr;
    std::function<bool()> moves; // the move option
    std::function<void(const QString&)> showStatus;
    std::function<void(bool)> setUndoEnabled;
};

// The main window's long commands: a slot's batch from a click, a key, a drop or the preview, with its
// questions before, its progress window, its report and the record for undo; the undo; and the load.
// Each runs with the window paused and returns to the event loop at once: the window paints and
// answers meanwhile, a second command is refused and a close waits for the end.
class BatchSession : public QObject
{
    Q_OBJECT
public:
    // Where a batch comes from.
    enum class Origin
    {
        Slot,    // a click, a key or a drop: numbers settled first, and a batch that cannot fit asks
        Preview, // the preview's buttons: the plan the user has seen runs unchanged
    };

    explicit BatchSession(SessionWindow window);
    ~BatchSession() override;

    // Starts a slot's batch; false when it does not start (another command runs, no destination).
    bool start(int slot, BatchRequest request, BatchPlan plan, Origin origin);
    // Takes the last batch back, after asking.
    void undo();
    bool canUndo() const { return m_lastBatch != nullptr; }

    // A long command runs (a batch, its questions, an undo, a load).
    bool busy() const { return m_busy; }
    // The load's part: it runs with the window paused as well.
    void begin();
    // After a command: the window takes input again, its one message, then a close asked for meanwhile.
    void end(const QString& report);
    // A close while a command runs waits for its end: true when it must.
    bool holdClose();

Q_SIGNALS:
    // The command that ran has ended (tests wait for it).
    void idle();

private:
    void settleNumbering();
    void confirmSpace();
    // A look at the destination off the window's thread, then next(); when it gives no answer within
    // the window's limit, the user is told and the batch does not run.
    void askDestination(std::function<void()> look, std::function<void()> next);
    void run();
    void follow(SlotBatch* batch);
    void keepLastItem(const SlotBatch& batch);
    void showProgress();
    void batchEnded();
    // Temporaries that an earlier batch left: the user may have them go to the Trash.
    QString offerLeftOvers(const QString& report, const QStringList& leftOvers);
    void undoEnded();

    const SessionWindow m_window;
    bool m_busy = false;
    bool m_closePending = false;
    std::optional<InputPause> m_pause;

    // The batch on its way: asked for, prepared, then running.
    int m_slot = 0;
    bool m_move = false;
    BatchRequest m_request;
    BatchPlan m_plan;
    std::unique_ptr<SlotBatch> m_batch;
    std::unique_ptr<BatchProgress> m_progress;
    QTimer m_progressDelay;
    QElapsedTimer m_clock;
    int m_place = 0;
    int m_count = 0;
    QString m_currentName;
    qint64 m_bytesDone = 0;
    qint64 m_bytesTotal = 0;
    qint64 m_startedNs = 0;

    // The last batch that did something, for undo; gone once undone.
    std::unique_ptr<BatchRecord> m_lastBatch;
    QThread* m_undo = nullptr;
    std::unique_ptr<BatchRecord> m_undoing;
    UndoOutcome m_undone;
};
