#pragma once

#include "FolderBrowser.h"

#include <QObject>

#include <memory>

class DirList;
class DriveList;
class FileList;
class QWidget;

// The main window's folder browser: the drive list, the folder list and the file list, coupled so
// that the file list shows the folder list's folder and the folder list the drive list's drive.
class WindowBrowser : public FolderBrowser
{
public:
    DriveList* Drive1 = nullptr;
    DirList* Dir1 = nullptr;
    FileList* File1 = nullptr;

    // Handlers.
    void Drive1_Change();
    void Dir1_Change();

    // FolderBrowser
    bool setDrive(const QString& fullPath) override;
    QString dirPath() const override;
    bool setDirPath(const QString& path) override;
    void showFiles(const QString& folder, QStringList files) override;
    bool setFilePath(const QString& path) override;
    int fileCount() const override;
    QString fileNameAt(int index) const override;
    QStringList fileNames() const override;
    bool fileSelected(int index) const override;
    QList<int> selectedFiles() const override;
    void refreshFiles() override;

protected:
    // The three lists on the window's client area, in their places.
    void buildBrowser(QWidget* client);

private:
    // The lists' couplings call this part: they go with it, before the window destroys the lists.
    std::unique_ptr<QObject> m_couplings = std::make_unique<QObject>();
};
