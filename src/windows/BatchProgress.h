#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The small window of a long batch: file k of n, the current name, a bar by bytes, the speed, the
// time left and a button that stops the batch. It has no parent: the main window is disabled while
// the batch runs, and a child window would be disabled with it.
class BatchProgress : public QWidget
{
    Q_OBJECT
public:
    // move: the batch moves its files (the window names it so).
    BatchProgress(const QString& title, bool move);

    void setCurrent(int place, int count, const QString& name);
    // Bytes of the whole batch done and in all; elapsedMs since the batch began gives the speed.
    void setBytes(qint64 done, qint64 total, qint64 elapsedMs);

    // Puts the window in the middle of another one (the main window).
    void centreOn(const QWidget* window);

    QPushButton* cancelButton() const { return m_cancelButton; }

Q_SIGNALS:
    // The user asked the batch to stop (the button, or closing the window).
    void cancelClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void requestCancel();

    QLabel* m_count = nullptr;
    QLabel* m_name = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_speed = nullptr;
    QLabel* m_left = nullptr;
    QElapsedTimer m_spokenAt; // when the speed and the time left were last given to screen readers
    QPushButton* m_cancelButton = nullptr;
    bool m_cancel = false;
};
