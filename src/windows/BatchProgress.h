#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The small window of a long batch: file k of n, the current name and a button that stops the
// batch after the current file. It has no parent: the main window is disabled while the batch
// runs, and a child window would be disabled with it.
class BatchProgress : public QWidget
{
    Q_OBJECT
public:
    explicit BatchProgress(const QString& title);

    void setCurrent(int place, int count, const QString& name);
    bool cancelRequested() const { return m_cancel; }

    QPushButton* cancelButton() const { return m_cancelButton; }

protected:
    // Closing the window asks for the same stop as the button.
    void closeEvent(QCloseEvent* event) override;

private:
    void requestCancel();

    QLabel* m_count = nullptr;
    QLabel* m_name = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_cancel = false;
};
