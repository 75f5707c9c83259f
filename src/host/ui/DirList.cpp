#include "DirList.h"

#include "FolderScan.h"
#include "NaturalOrder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {
constexpr int FolderRole = Qt::UserRole;
constexpr int DepthRole = Qt::UserRole + 1;
constexpr int IndentPixels = 8;

// Indents each entry by its depth, as a tree without branches.
class IndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(option.rect.left() + IndentPixels * index.data(DepthRole).toInt());
        QStyledItemDelegate::paint(painter, shifted, index);
    }
};

QString normalised(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}
} // namespace

DirList::DirList(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { openRow(row(item)); });
}

bool DirList::setPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString clean = normalised(path);
    const QFileInfo info(clean);
    if (!QDir::isAbsolutePath(clean) || !info.isDir())
        return false;
    if (clean == m_path)
        return true;
    m_path = clean;
    fill();
    Q_EMIT pathChanged();
    return true;
}

QString DirList::folderAt(int row) const
{
    const QListWidgetItem* it = item(row);
    return it ? it->data(FolderRole).toString() : QString();
}

void DirList::fill()
{
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirIcon);

    QStringList chain;
    for (QString p = m_path;;) {
        chain.prepend(p);
        if (p == QLatin1String("/"))
            break;
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    int depth = 0;
    for (const QString& folder : chain) {
        const QString name = folder == QLatin1String("/") ? folder : QFileInfo(folder).fileName();
        auto* entry = new QListWidgetItem(openIcon, name, this);
        entry->setData(FolderRole, folder);
        entry->setData(DepthRole, depth++);
    }
    const int currentRow = count() - 1;

    FolderEntries entries = scanFolderEntries(m_path);
    m_files = std::move(entries.files);
    m_filesReady = true;
    QStringList children = std::move(entries.folders);
    sortNatural(children);
    const QString base = m_path == QLatin1String("/") ? m_path : m_path + QLatin1Char('/');
    for (const QString& child : children) {
        auto* entry = new QListWidgetItem(closedIcon, child, this);
        entry->setData(FolderRole, base + child);
        entry->setData(DepthRole, depth);
    }
    setCurrentRow(currentRow);
}

bool DirList::takeFiles(QStringList& files)
{
    if (!m_filesReady)
        return false;
    files = std::move(m_files);
    m_files = QStringList();
    m_filesReady = false;
    return true;
}

void DirList::openRow(int row)
{
    const QString folder = folderAt(row);
    if (!folder.isEmpty() && !setPath(folder)) {
        // The folder went away since it was listed: show what is there now.
        fill();
    }
}

void DirList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openRow(currentRow());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}
