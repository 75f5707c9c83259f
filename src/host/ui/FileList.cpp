#include "FileList.h"

#include "FolderScan.h"
#include "NaturalOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

namespace {
// The folder's change time, to tell whether a listing is still current.
struct timespec changeStamp(const QString& folder)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    return st.st_mtim;
}

bool sameStamp(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
} // namespace

void FileListModel::setNames(QStringList sortedNames)
{
    beginResetModel();
    m_names = std::move(sortedNames);
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_names.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_names.size())
        return {};
    return m_names.at(index.row());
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
    if (!QDir::isAbsolutePath(clean) || !QFileInfo(clean).isDir())
        return false;
    if (clean == m_path && sameStamp(changeStamp(clean), m_readStamp))
        return true;
    m_path = clean;
    read();
    return true;
}

void FileList::refresh()
{
    if (!m_path.isEmpty())
        read();
}

void FileList::read()
{
    m_readStamp = changeStamp(m_path);
    QStringList names = scanFolder(m_path, EntryKind::Files);
    sortNatural(names);
    m_model.setNames(std::move(names));
}

QString FileList::nameAt(int index) const
{
    const QStringList& names = m_model.names();
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

bool FileList::isSelected(int index) const
{
    return selectionModel()->isSelected(m_model.index(index));
}

QList<int> FileList::selectedRows() const
{
    QList<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}
