#pragma once

#include <QListWidget>

// A classic folder list: the folders along the current path, then the subfolders of the
// current folder, indented by depth. A double-click or Enter opens a folder; moving the
// highlight does not.
class DirList : public QListWidget
{
    Q_OBJECT
public:
    explicit DirList(QWidget* parent = nullptr);

    // The current folder: no trailing separator but for the root.
    QString path() const { return m_path; }
    // Opens a folder given with or without a trailing separator. Returns false and keeps the
    // current folder when it is not an existing absolute folder. A folder that cannot be read
    // opens with no subfolders.
    bool setPath(const QString& path);
    // The folder an entry of the list stands for.
    QString folderAt(int row) const;
    // The files found by the scan that opened the current folder, handed over once, so the file
    // list need not read the same folder again. False when already taken.
    bool takeFiles(QStringList& files);

Q_SIGNALS:
    // Every change of the current folder, raised inside setPath before it returns.
    void pathChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The largest icon, up to the style's small icon size, that leaves a row as high as a row of text.
    int fittingIconExtent();
    void openRow(int row);
    void fill();

    QString m_path;
    QStringList m_files;
    bool m_filesReady = false;
};
