/*
 * Shows what a batch would do before it runs, and runs it on request. The constructor lists one
 * tree row per PreviewRow from previewRows, then starts a search on the global thread pool and a
 * thumbnail loader. The search sends its results through a PreviewNews object whose queued signals
 * reach the slots on this window's thread; those slots update m_rows and then the row texts,
 * totals and progress. The pictures load only for rows near the view, plus the selected row and
 * its same-content file, under keys that change with each choice. done() stops the search and the
 * loader, and the run buttons emit runRequested after accepting.
 */
#include "frmPreview.h"

#include "Texts.h"
#include "ThumbnailLoader.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <utility>

namespace {
// How often the search's bytes read are told: quick enough for the eye.
constexpr qint64 ReadingEveryMs = 50;

// The order of the header labels set in buildList; the values are used as column indices for item
// texts and tips.
enum Column
{
    SourceColumn,
    NewNameColumn,
    SizeColumn,
    MarkColumn
};

// Rows show their pictures at this size; the selected row's two pictures at the cache's own.
constexpr int RowPicturePixels = 48;
constexpr int ComparedPicturePixels = 128;
// Two workers: the window's thread stays free, and the disk is not asked for many files at once.
constexpr int PictureWorkers = 2;

// Raised on the window's thread in start() and lowered by the worker when it ends, so it also
// counts searches that outlive their window.
std::atomic<int> runningSearches{0};

QLabel* makeLine(QWidget* parent, const QString& accessibleName, const QString& objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAccessibleName(accessibleName);
    return label;
}

QLabel* makePicture(QWidget* parent, const QString& accessibleName, const QString& objectName)
{
    QLabel* label = makeLine(parent, accessibleName, objectName);
    // Four pixels more than the picture, for the styled frame: 128 gives a fixed 132 x 132 label.
    label->setFixedSize(ComparedPicturePixels + 4, ComparedPicturePixels + 4);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& caption, const QString& objectName)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(caption);
    // Enter runs nothing by itself: running is a choice made with a click or Space.
    button->setAutoDefault(false);
    return button;
}
} // namespace

// m_rows is built from m_plan after the move into it; this works because the header declares
// m_plan before m_rows.
frmPreview::frmPreview(BatchRequest request, BatchPlan plan, bool move, QWidget* owner)
    : QDialog(owner), m_request(std::move(request)), m_plan(std::move(plan)), m_move(move),
      m_rows(previewRows(m_plan))
{
    const Texts::PreviewTexts& texts = Texts::preview(m_move);
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(Texts::title());
    setAccessibleName(Texts::title());
    setAccessibleDescription(texts.description);
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    buildList();
    m_totals = makeLine(this, texts.totals, QStringLiteral("PreviewTotals"));
    m_free = makeLine(this, texts.free, QStringLiteral("PreviewFree"));
    m_noFit = makeLine(this, texts.noFit, QStringLiteral("PreviewNoFit"));
    m_noFit->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_progress = makeLine(this, texts.progress, QStringLiteral("PreviewProgress"));
    m_progress->setText(Texts::previewProgress(0, 0, false));
    m_chosenPicture = makePicture(this, texts.chosenPicture, QStringLiteral("PreviewChosenPicture"));
    m_samePicture = makePicture(this, texts.samePicture, QStringLiteral("PreviewSamePicture"));

    m_run = makeButton(this, texts.run, QStringLiteral("PreviewRun"));
    m_runWithoutSame = makeButton(this, texts.runWithoutSame, QStringLiteral("PreviewRunWithoutSame"));
    // Turned on only by searchDone, once some row is known to have the same content.
    m_runWithoutSame->setEnabled(false);
    m_close = makeButton(this, texts.close, QStringLiteral("PreviewClose"));
    // A destination that the click would not run has nothing to run here either.
    m_run->setEnabled(!m_request.newPath.isEmpty());
    buildLayout();

    connect(m_run, &QPushButton::clicked, this, &frmPreview::runShown);
    connect(m_runWithoutSame, &QPushButton::clicked, this, &frmPreview::runWithoutSame);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    // m_needed is still -1 here, so the totals give no sum and no fit line until measured()
    // arrives.
    showTotals();
    start();
    startPictures();
}

void frmPreview::buildList()
{
    const Texts::PreviewTexts& texts = Texts::preview(m_move);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("PreviewList"));
    m_list->setAccessibleName(texts.list);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(RowPicturePixels, RowPicturePixels));
    m_list->setHeaderLabels({texts.sourceColumn, texts.newNameColumn, texts.sizeColumn, texts.markColumn});
    m_list->header()->setAccessibleName(texts.list);
    m_list->header()->setStretchLastSection(true);
    m_list->header()->setSectionsMovable(false);
    m_list->setMinimumSize(760, 320);
    m_list->setColumnWidth(SourceColumn, 220);
    m_list->setColumnWidth(NewNameColumn, 220);
    m_list->setColumnWidth(SizeColumn, 90);
    QList<QTreeWidgetItem*> items;
    items.reserve(m_rows.size());
    // Row i of m_rows is top-level item i; looked, same, showMarks and showPictures all index both
    // by the same number.
    for (const PreviewRow& row : std::as_const(m_rows)) {
        auto* item =
            new QTreeWidgetItem({row.name, row.newName, QString(), Texts::previewMarks(row.marks, {})});
        item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        // Long names are cut in their column: whole in the tip.
        item->setToolTip(SourceColumn, row.name);
        item->setToolTip(NewNameColumn, row.newName);
        // The picture does not hide the name from a screen reader.
        item->setData(SourceColumn, Qt::AccessibleTextRole, row.name);
        items.push_back(item);
    }
    m_list->addTopLevelItems(items);
}

void frmPreview::buildLayout()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_run);
    buttons->addWidget(m_runWithoutSame);
    buttons->addWidget(m_close);
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(m_chosenPicture);
    pictures->addWidget(m_samePicture);
    pictures->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(pictures);
    layout->addWidget(m_totals);
    layout->addWidget(m_free);
    layout->addWidget(m_noFit);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmPreview::startPictures()
{
    // The pictures fill in after the window shows, for the rows near the view only.
    m_thumbs = new ThumbnailLoader(Thumbnails::Settings(), PictureWorkers, this);
    connect(m_thumbs, &ThumbnailLoader::ready, this, &frmPreview::pictureReady);
    m_nearView = new QTimer(this);
    // A single-shot zero timer: many scroll steps in one pass of the event loop lead to one
    // showPictures call, and start() restarts a pending shot.
    m_nearView->setSingleShot(true);
    m_nearView->setInterval(0);
    connect(m_nearView, &QTimer::timeout, this, &frmPreview::showPictures);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, m_nearView, qOverload<>(&QTimer::start));
    connect(m_list, &QTreeWidget::currentItemChanged, this, &frmPreview::showCompared);
    m_nearView->start();
}

frmPreview::~frmPreview()
{
    // Also stops the search when the window goes without done(); the worker still holds the news
    // object through its shared pointer.
    m_news->stop.store(true, std::memory_order_relaxed);
}

int frmPreview::searchesRunning()
{
    return runningSearches.load();
}

void frmPreview::start()
{
    // The news object lives on this thread and goes once the worker has let it go, perhaps after this
    // window: its queued connections go with the window.
    m_news = std::shared_ptr<PreviewNews>(new PreviewNews, [](PreviewNews* news) { news->deleteLater(); });
    connect(m_news.get(), &PreviewNews::looked, this, &frmPreview::looked, Qt::QueuedConnection);
    connect(m_news.get(), &PreviewNews::measured, this, &frmPreview::measured, Qt::QueuedConnection);
    connect(m_news.get(), &PreviewNews::same, this, &frmPreview::same, Qt::QueuedConnection);
    connect(m_news.get(), &PreviewNews::reading, this, &frmPreview::reading, Qt::QueuedConnection);
    connect(m_news.get(), &PreviewNews::done, this, &frmPreview::searchDone, Qt::QueuedConnection);
    // Counted before the task is queued, so searchesRunning is never 0 while a search is waiting
    // to start.
    ++runningSearches;
    // The worker holds its own copies: the window may close before it ends.
    QThreadPool::globalInstance()->start([news = m_news, plan = m_plan, move = m_move] {
        PreviewSink sink;
        // The worker emits from its own thread; the queued connections deliver each result to the
        // window's thread.
        sink.looked = [&](int row, qint64 size, unsigned marks) { Q_EMIT news->looked(row, size, marks); };
        sink.measured = [&](qint64 needed, qint64 toRead) { Q_EMIT news->measured(needed, toRead); };
        sink.same = [&](int row, const QString& name) { Q_EMIT news->same(row, name); };
        // The bytes read are told at the eye's pace, not per piece.
        QElapsedTimer told;
        qint64 read = 0;
        // The first report goes out at once because the timer is not yet valid; after that, only
        // when 50 ms have passed. With pieces at 0, 20, 40 and 60 ms, reports go out at 0 and 60,
        // and read keeps the latest count for the final report.
        sink.reading = [&](qint64 bytes) {
            read = bytes;
            if (!told.isValid() || told.elapsed() >= ReadingEveryMs) {
                told.start();
                Q_EMIT news->reading(bytes);
            }
        };
        // The final byte count and done are sent only when examineBatch returns true.
        if (examineBatch(plan, move, sink, news->stop)) {
            Q_EMIT news->reading(read);
            Q_EMIT news->done();
        }
        // Lowered whether or not the search completed.
        --runningSearches;
    });
}

void frmPreview::done(int result)
{
    // Closed any way (Esc, the button, the title bar, a run): the search stops at its next piece.
    m_news->stop.store(true, std::memory_order_relaxed);
    m_nearView->stop();
    m_thumbs->stop();
    QDialog::done(result);
}

void frmPreview::looked(int row, qint64 size, unsigned marks)
{
    m_rows[row].size = size;
    // Marks accumulate: the worker's bits are added to those previewRows set.
    m_rows[row].marks |= marks;
    showMarks(row);
}

void frmPreview::measured(qint64 needed, qint64 toRead)
{
    // A needed size of 0 or more turns on the progress text and the fit line from now on.
    m_needed = needed;
    m_toRead = toRead;
    showTotals();
    showProgress();
}

void frmPreview::same(int row, const QString& name)
{
    m_rows[row].marks |= PreviewMark::SameContent;
    m_rows[row].sameAs = name;
    showMarks(row);
}

void frmPreview::reading(qint64 read)
{
    m_read = read;
    showProgress();
}

void frmPreview::searchDone()
{
    m_complete = true;
    showProgress();
    bool anySame = false;
    for (const PreviewRow& row : std::as_const(m_rows))
        anySame = anySame || (row.marks & PreviewMark::SameContent);
    // Both conditions are needed: a row marked same, and a destination the plain run would use.
    m_runWithoutSame->setEnabled(anySame && m_run->isEnabled());
}

void frmPreview::showProgress()
{
    // Any reading or completion that comes before measured() is stored but not shown.
    if (m_needed >= 0)
        m_progress->setText(Texts::previewProgress(m_read, m_toRead, m_complete));
}

void frmPreview::showMarks(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    const PreviewRow& shown = m_rows.at(row);
    // A negative size means not yet known and shows blank.
    item->setText(SizeColumn, shown.size >= 0 ? Texts::fileSize(shown.size) : QString());
    item->setText(MarkColumn, Texts::previewMarks(shown.marks, shown.sameAs));
    item->setToolTip(MarkColumn, item->text(MarkColumn));
    // Reloads the compared pictures, since the same-content name may just have arrived.
    if (m_list->currentItem() == item)
        showCompared();
}

void frmPreview::showTotals()
{
    const QString folder = planDestination(m_plan);
    // With no destination folder, free space is unknown and is passed on as nullopt.
    const std::optional<qint64> free = folder.isEmpty() ? std::nullopt : freeSpace(folder);
    qint64 total = 0;
    // Sizes not yet known (-1) count as 0: sizes 100, -1 and 50 sum to 150.
    for (qsizetype i = 0; i < m_plan.items.size(); ++i)
        total += std::max<qint64>(m_rows.at(i).size, 0);
    m_totals->setText(Texts::previewTotals(int(m_plan.items.size()), m_needed >= 0 ? total : -1));
    m_free->setText(Texts::previewFree(free, m_move));
    // Until the sizes are known, nothing is said about the fit.
    m_noFit->setText(m_needed >= 0 ? Texts::previewNoFit(m_needed, free, m_move) : QString());
}

void frmPreview::runShown()
{
    // The request and plan are copied before accept() closes the window, which is set to delete on
    // close.
    const BatchRequest request = m_request;
    const BatchPlan plan = m_plan;
    accept();
    Q_EMIT runRequested(request, plan);
}

void frmPreview::runWithoutSame()
{
    QList<int> same;
    // Plan item i matches row i; the request without those files is planned again before it runs.
    for (qsizetype i = 0; i < m_plan.items.size(); ++i) {
        if (m_rows.at(i).marks & PreviewMark::SameContent)
            same.push_back(int(i));
    }
    const BatchRequest request = requestWithout(m_request, same);
    const BatchPlan plan = planBatch(request);
    accept();
    Q_EMIT runRequested(request, plan);
}

void frmPreview::showPictures()
{
    const int count = m_list->topLevelItemCount();
    if (count == 0 || !isVisible())
        return;
    // Probes one pixel inside the viewport's top and bottom edges. When the list is shorter than
    // the view, the bottom probe finds no row and the last row is taken.
    const QModelIndex top = m_list->indexAt(QPoint(1, 1));
    const QModelIndex bottom = m_list->indexAt(QPoint(1, m_list->viewport()->height() - 2));
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : count - 1;
    // With rows 10 to 19 in view, page is 10: pictures outside rows -10 to 39 are dropped, and the
    // wanted order is 10 to 19, then 20 to 29, then 9 down to 0.
    const int page = last - first + 1;
    // Pictures well away from the view are let go: a preview of any length holds a few pages of them.
    for (auto it = m_pictured.begin(); it != m_pictured.end();) {
        if (*it < first - 2 * page || *it > last + 2 * page) {
            m_list->topLevelItem(*it)->setIcon(SourceColumn, QIcon());
            it = m_pictured.erase(it);
        } else {
            ++it;
        }
    }
    // The rows in view first, top down; then a page below and a page above. The loader runs the newest
    // request first, so they are asked for in the reverse order.
    QList<int> order;
    for (int row = first; row <= last; ++row)
        order << row;
    for (int row = last + 1; row <= std::min(count - 1, last + page); ++row)
        order << row;
    for (int row = first - 1; row >= std::max(0, first - page); --row)
        order << row;
    // The compared pictures' keys are kept, so keepOnly does not drop a selected row's pending
    // pictures.
    QSet<int> keep{m_chosenKey, m_sameKey};
    for (const int row : std::as_const(order))
        keep.insert(row);
    m_thumbs->keepOnly(keep);
    // Rows already showing a picture are not asked for again.
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        if (!m_pictured.contains(*it))
            m_thumbs->request(*it, m_rows.at(*it).oldName);
    }
}

QPixmap frmPreview::pixmapOf(const Thumbnails::Picture& picture, int pixels) const
{
    // Scaled to fit a square box of the given size, keeping its proportions.
    if (!picture.image.isNull())
        return QPixmap::fromImage(
            picture.image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // No picture: the type's icon from the desktop's icon theme.
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForName(picture.mimeType);
    // Falls back from the type's own icon to its generic icon, then to the style's plain file
    // icon.
    const QIcon icon =
        QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(),
                                                           style()->standardIcon(QStyle::SP_FileIcon)));
    return icon.pixmap(pixels, pixels);
}

void frmPreview::pictureReady(int key, const Thumbnails::Picture& picture)
{
    // The compared keys are negative and distinct (m_chosenKey odd, m_sameKey even), so they never
    // clash with row numbers or with each other.
    if (key == m_chosenKey || key == m_sameKey) {
        QLabel* label = key == m_chosenKey ? m_chosenPicture : m_samePicture;
        label->setPixmap(pixmapOf(picture, ComparedPicturePixels));
        return;
    }
    // Stale compared keys end here as negative numbers and are ignored, as are rows that are gone.
    if (key < 0 || key >= m_list->topLevelItemCount())
        return;
    m_list->topLevelItem(key)->setIcon(SourceColumn, QIcon(pixmapOf(picture, RowPicturePixels)));
    m_pictured.insert(key);
}

void frmPreview::showCompared()
{
    const Texts::PreviewTexts& texts = Texts::preview(m_move);
    QTreeWidgetItem* item = m_list->currentItem();
    const int row = item ? m_list->indexOfTopLevelItem(item) : -1;
    // New keys for every choice: a picture still coming for the row chosen before is not shown.
    m_chosenKey -= 2;
    m_sameKey -= 2;
    m_chosenPicture->clear();
    m_samePicture->clear();
    m_chosenPicture->setAccessibleName(texts.chosenPicture);
    m_samePicture->setAccessibleName(texts.samePicture);
    m_chosenPicture->setToolTip(QString());
    m_samePicture->setToolTip(QString());
    // With no current row, both pictures stay empty under their generic names.
    if (row < 0)
        return;
    const PreviewRow& shown = m_rows.at(row);
    m_chosenPicture->setAccessibleName(shown.name);
    m_chosenPicture->setToolTip(shown.name);
    m_thumbs->request(m_chosenKey, shown.oldName);
    if ((shown.marks & PreviewMark::SameContent) && !shown.sameAs.isEmpty()) {
        m_samePicture->setAccessibleName(shown.sameAs);
        m_samePicture->setToolTip(shown.sameAs);
        // The same-content file is looked for in the plan's destination folder under the name the
        // search reported.
        m_thumbs->request(m_sameKey, planDestination(m_plan) + QLatin1Char('/') + shown.sameAs);
    }
}
