#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QMimeData>
#include <QStringList>

#include "NaturalOrder.h"

#include <sys/types.h>

// The names of one folder's files, in natural order. One string per file, no widget items,
// so folders of 100,000 files stay quick.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Takes the names in any order; they are sorted when first shown or asked for by index.
    void setNames(QStringList names);
    int count() const { return static_cast<int>(m_names.size()); }
    QString last() const { return m_names.last(); }
    const QStringList& sortedNames() const { return m_names.sorted(); }
    const QStringList& unorderedNames() const { return m_names.unordered(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    NaturalList m_names;
};

// The file list: the files (no folders) of one folder, extended multi-selection.
class FileList : public QListView
{
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    QString path() const { return m_path; }
    // Reads a folder. False, with nothing changed, when it is not an existing folder; a folder
    // that cannot be read lists no files. Setting the folder already shown reads it again only
    // when it changed since.
    bool setPath(const QString& path);
    // Shows a folder whose files the caller has just read.
    void setListing(const QString& path, QStringList files);
    // Reads the folder again; the selection is cleared.
    void refresh();

    int count() const { return m_model.count(); }
    QString nameAt(int index) const;
    // Every name, in no particular order: a look at all of them needs no sort.
    const QStringList& names() const { return m_model.unorderedNames(); }
    bool isSelected(int index) const;
    QList<int> selectedRows() const;

    // What a drag of the selected entries carries: their URLs (text/uri-list) in list order. Nothing
    // when none is selected.
    QMimeData* selectionMimeData() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void read();

    FileListModel m_model;
    QString m_path;
    struct timespec m_readStamp = {};
    QPoint m_pressedAt;
};
