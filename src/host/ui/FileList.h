#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

#include <sys/types.h>

// The names of one folder's files, in natural order. One string per file, no widget items,
// so folders of 100,000 files stay quick.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setNames(QStringList sortedNames);
    const QStringList& names() const { return m_names; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList m_names;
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
    // Reads the folder again; the selection is cleared.
    void refresh();

    int count() const { return static_cast<int>(m_model.names().size()); }
    QString nameAt(int index) const;
    bool isSelected(int index) const;
    QList<int> selectedRows() const;

private:
    void read();

    FileListModel m_model;
    QString m_path;
    struct timespec m_readStamp = {};
};
