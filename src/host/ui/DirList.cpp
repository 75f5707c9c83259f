#include "DirList.h"

#include "FolderScan.h"
#include "NaturalOrder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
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

// An icon drawn at exactly extent x extent pixels, centred, so that every row gets the same picture size
// whatever sizes the style's icons come in.
QIcon fixedSizeIcon(const QIcon& source, int extent, qreal ratio)
{
    QPixmap canvas(QSize(extent, extent) * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    const QPixmap picture = source.pixmap(QSize(extent, extent), ratio);
    const QSizeF shown = picture.deviceIndependentSize();
    QPainter painter(&canvas);
    painter.drawPixmap(QPointF((extent - shown.width()) / 2, (extent - shown.height()) / 2), picture);
    painter.end();
    return QIcon(canvas);
}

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
    // The style's icons come in sizes that would make rows taller than a line of text, and the
    // open-folder and closed-folder ones in different sizes: one size that fits a text row, for all.
    const int extent = fittingIconExtent();
    setIconSize(QSize(extent, extent));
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

int DirList::fittingIconExtent()
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.text = QStringLiteral("Ág");
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    auto rowHeight = [&](int extent) {
        option.decorationSize = QSize(extent, extent);
        return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
    };
    // The row that a line of text with the least of icons needs: no icon may make it taller.
    const int textRow = rowHeight(1);
    int extent = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    while (extent > 1 && rowHeight(extent) > textRow)
        --extent;
    return extent;
}

QString DirList::folderAt(int row) const
{
    const QListWidgetItem* it = item(row);
    return it ? it->data(FolderRole).toString() : QString();
}

void DirList::fill()
{
    clear();
    const int extent = iconSize().height();
    const QIcon openIcon =
        fixedSizeIcon(style()->standardIcon(QStyle::SP_DirOpenIcon), extent, devicePixelRatioF());
    const QIcon closedIcon =
        fixedSizeIcon(style()->standardIcon(QStyle::SP_DirIcon), extent, devicePixelRatioF());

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

    // A folder that cannot be read shows no children.
    FolderEntries entries = scanFolderEntries(m_path).value_or(FolderEntries());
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
