#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The drive list, folder list and file list as the program's procedures use them.
// Setting the drive or the folder runs the coupling at once, before the call returns,
// so the file list always shows the folder list's current folder.
class FolderBrowser
{
public:
    virtual ~FolderBrowser() = default;

    // Selects the drive that holds fullPath. False when there is none.
    virtual bool setDrive(const QString& fullPath) = 0;

    // The folder list's current folder: no trailing separator but for the root.
    virtual QString dirPath() const = 0;
    // Accepts a folder with or without a trailing separator. False, with nothing changed,
    // when it is not an existing folder.
    virtual bool setDirPath(const QString& path) = 0;

    // Shows in the file list the files of a folder that the caller has just read, as setDirPath would
    // show them.
    virtual void showFiles(const QString& folder, QStringList files)
    {
        Q_UNUSED(files);
        setDirPath(folder);
    }
    // Makes the file list read a folder. False when it does not exist.
    virtual bool setFilePath(const QString& path) = 0;
    virtual int fileCount() const = 0;
    // The name without folder of the entry at index; empty outside the list.
    virtual QString fileNameAt(int index) const = 0;
    // Every entry's name in no particular order, where the list can give them without sorting them.
    virtual QStringList fileNames() const
    {
        QStringList names;
        for (int i = 0; i < fileCount(); ++i)
            names.push_back(fileNameAt(i));
        return names;
    }
    virtual bool fileSelected(int index) const = 0;
    // Indices of the selected entries, ascending.
    virtual QList<int> selectedFiles() const = 0;
    // Reads the file list's folder again.
    virtual void refreshFiles() = 0;
};
