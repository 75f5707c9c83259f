/*
 * Builds the drive, folder and file lists at fixed positions on the client area and couples them,
 * so that a drive change moves the folder list to that drive and a folder change refills the file
 * list. The couplings use m_couplings as their context object, so Qt stops calling them once
 * m_couplings is destroyed, even if a list still emits. The other methods pass the FolderBrowser
 * calls straight to the three lists.
 */
#include "WindowBrowser.h"

#include "Texts.h"
#include "Twips.h"
#include "ui/DirList.h"
#include "ui/DriveList.h"
#include "ui/FileList.h"

#include <QDir>

void WindowBrowser::buildBrowser(QWidget* client)
{
    Drive1 = new DriveList(client);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    // Twips::rect rounds each value to the nearest pixel: 6120 twips gives (6120 + 7) / 15 = 408
    // px, and 2775 gives 185 px.
    Drive1->setGeometry(Twips::rect(6120, 0, 2775, 300));
    Drive1->setToolTip(Texts::mainWindow().driveList);

    Dir1 = new DirList(client);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(Twips::rect(6120, 360, 2775, 2400));
    Dir1->setToolTip(Texts::mainWindow().folderList);
    // A list view's accessible interface reads neither its tip nor a label: it is named here.
    Dir1->setAccessibleName(Dir1->toolTip());

    File1 = new FileList(client);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setGeometry(Twips::rect(6120, 2880, 2775, 2790));
    File1->setToolTip(Texts::mainWindow().fileList);
    File1->setAccessibleName(File1->toolTip());

    QObject::connect(Drive1, &DriveList::driveChanged, m_couplings.get(), [this] { Drive1_Change(); });
    QObject::connect(Dir1, &DirList::pathChanged, m_couplings.get(), [this] { Dir1_Change(); });
}

void WindowBrowser::Drive1_Change()
{
    // When setPath refuses the drive, the drive list is set back to the shown folder's path, with
    // its signals blocked so that driveChanged cannot re-enter this handler.
    if (!Dir1->setPath(Drive1->drive())) {
        // A drive that cannot be opened: stay on the folder that is shown.
        const QSignalBlocker blocker(Drive1);
        Drive1->setDrive(Dir1->path());
    }
}

void WindowBrowser::Dir1_Change()
{
    // The folder list has just read this folder: its files come with it.
    QStringList files;
    // When takeFiles hands over the listing the folder list already read, the file list shows it
    // without reading the folder again; otherwise it is given only the path.
    if (Dir1->takeFiles(files))
        File1->setListing(Dir1->path(), std::move(files));
    else
        File1->setPath(Dir1->path());
}

bool WindowBrowser::setDrive(const QString& fullPath)
{
    return Drive1->setDrive(fullPath);
}
QString WindowBrowser::dirPath() const
{
    // Dir1 may hold forward slashes; callers get the platform's separators, such as backslashes on
    // Windows.
    return QDir::toNativeSeparators(Dir1->path());
}
bool WindowBrowser::setDirPath(const QString& path)
{
    return Dir1->setPath(path);
}
void WindowBrowser::showFiles(const QString& folder, QStringList files)
{
    File1->setListing(folder, std::move(files));
}
bool WindowBrowser::setFilePath(const QString& path)
{
    return File1->setPath(path);
}
int WindowBrowser::fileCount() const
{
    return File1->count();
}
QString WindowBrowser::fileNameAt(int index) const
{
    return File1->nameAt(index);
}
QStringList WindowBrowser::fileNames() const
{
    return File1->names();
}
bool WindowBrowser::fileSelected(int index) const
{
    return File1->isSelected(index);
}
QList<int> WindowBrowser::selectedFiles() const
{
    return File1->selectedRows();
}
void WindowBrowser::refreshFiles()
{
    File1->refresh();
}
