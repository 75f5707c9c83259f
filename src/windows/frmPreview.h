#pragma once

#include "BatchPlan.h"
#include "BatchPreview.h"

#include <QDialog>
#include <QSet>

#include <atomic>
#include <memory>

class QLabel;
class ThumbnailLoader;
class QPushButton;
class QTimer;
class QTreeWidget;
namespace Thumbnails {
struct Picture;
}

// The search's news, sent from its worker: a preview takes it through queued connections, which go
// with the preview. The worker keeps this object and its stop while it runs.
class PreviewNews : public QObject
{
    Q_OBJECT
public:
    std::atomic<bool> stop{false};

Q_SIGNALS:
    void looked(int row, qint64 size, unsigned marks);
    void measured(qint64 needed, qint64 toRead);
    void same(int row, const QString& name);
    void reading(qint64 read);
    void done();
};

// What a slot's batch would do, shown before it runs: each selected file with its new name, its size
// and what stands in its way, the totals and the space left. The names show at once; the marks that
// need the files read arrive from a worker as they are known, and so do the pictures of the rows near
// the view. It runs exactly the plan it shows.
class frmPreview : public QDialog
{
    Q_OBJECT
public:
    frmPreview(BatchRequest request, BatchPlan plan, bool move, QWidget* owner);
    ~frmPreview() override;

    QTreeWidget* list() const { return m_list; }
    QPushButton* runButton() const { return m_run; }
    QPushButton* runWithoutSameButton() const { return m_runWithoutSame; }
    QPushButton* closeButton() const { return m_close; }
    // The selected row's picture, and beside it that of the destination's file with the same bytes.
    QLabel* chosenPicture() const { return m_chosenPicture; }
    QLabel* samePicture() const { return m_samePicture; }
    // Every mark is known.
    bool complete() const { return m_complete; }
    // Searches still running in any preview, closed ones included: 0 soon after each one closes.
    static int searchesRunning();

Q_SIGNALS:
    // The user chose to run this plan (or a plan of the request without the files already there).
    void runRequested(const BatchRequest& request, const BatchPlan& plan);

protected:
    void done(int result) override;

private:
    void buildList();
    void buildLayout();
    void startPictures();
    void start();
    void looked(int row, qint64 size, unsigned marks);
    void measured(qint64 needed, qint64 toRead);
    void same(int row, const QString& name);
    void reading(qint64 read);
    void searchDone();
    void showProgress();
    void showMarks(int row);
    void showTotals();
    void runShown();
    void runWithoutSame();
    void showPictures();
    void pictureReady(int key, const Thumbnails::Picture& picture);
    void showCompared();
    QPixmap pixmapOf(const Thumbnails::Picture& picture, int pixels) const;

    BatchRequest m_request;
    BatchPlan m_plan;
    bool m_move;
    QList<PreviewRow> m_rows;
    std::shared_ptr<PreviewNews> m_news;
    bool m_complete = false;
    qint64 m_needed = -1;
    qint64 m_toRead = 0;
    qint64 m_read = 0;

    QTreeWidget* m_list = nullptr;
    QLabel* m_totals = nullptr;
    QLabel* m_free = nullptr;
    QLabel* m_noFit = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_runWithoutSame = nullptr;
    QPushButton* m_close = nullptr;

    ThumbnailLoader* m_thumbs = nullptr;
    QTimer* m_nearView = nullptr;
    QSet<int> m_pictured; // rows whose picture is shown
    int m_chosenKey = -1; // the loader's keys for the two pictures of the selected row
    int m_sameKey = -2;
    QLabel* m_chosenPicture = nullptr;
    QLabel* m_samePicture = nullptr;
};
