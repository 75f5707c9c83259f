/*
 * Lists one folder's files for browsing and dragging. FileListModel keeps the names in a
 * NaturalList and serves rows by position in sorted order. FileList fills it either by reading the
 * folder itself (setPath, refresh) or from names a caller already read (setListing). Both record
 * the folder's modification time, so a repeated setPath on an unchanged folder skips the read. A
 * press on a selected entry arms a drag that carries the selected files' URLs as a copy.
 */
#include "FileList.h"

#include "FileUrls.h"
#include "FolderScan.h"
#include "NativeName.h"
#include "NaturalOrder.h"

#include <QDir>
#include <QDrag>
#include <QMouseEvent>

#include <algorithm>
#include <sys/stat.h>

namespace {
// The folder's change time, to tell whether a listing is still current.
struct timespec changeStamp(const QString& folder)
{
    // Left unfilled on failure; the function then returns a zeroed stamp instead.
    struct stat st;
    if (::stat(NativeName::encode(folder).constData(), &st) != 0)
        return {};
    return st.st_mtim;
}

bool isFolder(const QString& path)
{
    struct stat st;
    return ::stat(NativeName::encode(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool sameStamp(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
} // namespace

void FileListModel::setNames(QStringList names)
{
    beginResetModel();
    m_names.assign(std::move(names));
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count())
        return {};
    // Rows index the sorted names, so the first display of a fresh listing pays for the sort.
    return NativeName::display(m_names.sorted().at(index.row()));
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    // Only real entries can be dragged; the root index adds nothing.
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

FileList::FileList(QWidget* parent) : QListView(parent)
{
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

bool FileList::setPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (!QDir::isAbsolutePath(clean) || !isFolder(clean))
        return false;
    // The same folder, unchanged since it was read, is not reset, so its selection and scroll
    // position survive.
    if (clean == m_path && sameStamp(changeStamp(clean), m_readStamp))
        return true;
    m_path = clean;
    read();
    return true;
}

void FileList::setListing(const QString& path, QStringList files)
{
    m_path = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // The stamp is taken here, after the caller's read, because the caller hands over only names.
    m_readStamp = changeStamp(m_path);
    m_model.setNames(std::move(files));
}

void FileList::refresh()
{
    if (!m_path.isEmpty())
        read();
}

void FileList::read()
{
    m_readStamp = changeStamp(m_path);
    // A folder that cannot be read gives no value and so lists no files.
    m_model.setNames(scanFolder(m_path, EntryKind::Files).value_or(QStringList()));
}

QString FileList::nameAt(int index) const
{
    if (index < 0 || index >= count())
        return QString();
    // The last name is known without sorting: the sequence inference asks only for it.
    return index == count() - 1 ? m_model.last() : m_model.sortedNames().at(index);
}

bool FileList::isSelected(int index) const
{
    return selectionModel()->isSelected(m_model.index(index));
}

QList<int> FileList::selectedRows() const
{
    QList<int> rows;
    // Selection ranges can overlap or come out of order, so rows are collected, then sorted and
    // deduplicated; ranges 3–5 and 2–4 give 2, 3, 4, 5.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QMimeData* FileList::selectionMimeData() const
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty() || m_path.isEmpty())
        return nullptr;
    // The root is the one folder that already ends with its separator.
    const QString folder = m_path.endsWith(QLatin1Char('/')) ? m_path : m_path + QLatin1Char('/');
    QStringList names;
    names.reserve(rows.size());
    // Rows follow sorted order, so every name but the last one may need the sort.
    for (const int row : rows)
        names.push_back(folder + nameAt(row));
    auto* mime = new QMimeData;
    mime->setUrls(FileUrls::fromNames(names));
    return mime;
}

void FileList::mousePressEvent(QMouseEvent* event)
{
    // A drag starts only from a plain press on an entry already selected; any other press and move
    // selects by dragging, as ever.
    m_pressedAt = event->position().toPoint();
    const QModelIndex pressed = indexAt(m_pressedAt);
    // Decided on every press, so a press that did not arm a drag leaves rubber-band selection to
    // QListView.
    setDragEnabled(event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
                   pressed.isValid() && selectionModel()->isSelected(pressed));
    QListView::mousePressEvent(event);
}

void FileList::startDrag(Qt::DropActions)
{
    QMimeData* mime = selectionMimeData();
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The entry pressed goes along under the pointer.
    if (const QModelIndex current = currentIndex(); current.isValid()) {
        const QRect entry = visualRect(current);
        drag->setPixmap(viewport()->grab(entry));
        // The hot spot keeps the pointer where it was on the entry: a press at (40, 25) on an
        // entry whose top left is (0, 20) gives (40, 5).
        drag->setHotSpot(m_pressedAt - entry.topLeft());
    }
    // Never a move: the other side would delete the files, and the list would lose its entries.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
