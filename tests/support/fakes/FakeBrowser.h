#pragma once

#include "FolderBrowser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <numeric>

// A folder list and file list as plain values, for the batch's request without a window.
class FakeBrowser : public FolderBrowser
{
public:
    QString folder;
    QStringList names; // in list order
    QList<int> selected;

    // Every entry of the list selected.
    void selectAll()
    {
        selected.resize(names.size());
        std::iota(selected.begin(), selected.end(), 0);
    }

    bool setDrive(const QString&) override { return true; }
    QString dirPath() const override { return folder; }
    bool setDirPath(const QString& path) override
    {
        folder = path;
        return true;
    }
    bool setFilePath(const QString&) override { return true; }
    int fileCount() const override { return static_cast<int>(names.size()); }
    QString fileNameAt(int index) const override { return names.value(index); }
    bool fileSelected(int index) const override { return selected.contains(index); }
    QList<int> selectedFiles() const override { return selected; }
    void refreshFiles() override {}
};
