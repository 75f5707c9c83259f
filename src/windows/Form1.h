#pragma once

#include "BatchPlan.h"
#include "BatchRun.h"
#include "FolderBrowser.h"
#include "LoadedSlots.h"
#include "SameContent.h"
#include "SlotAccess.h"
#include "WorkValue.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class BatchSession;
class DirList;
class DriveList;
class FileList;
class HostServices;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// A picture that reports clicks.
class ClickablePicture;

// The main window: 16 slot rows, the folder browser, the bottom buttons and the menus.
// Its handlers carry the names of the events they answer; the work itself lives in the
// workspace and listfile layers.
class Form1 : public QMainWindow, public Workspace, public SlotAccess, public FolderBrowser
{
    Q_OBJECT
public:
    explicit Form1(HostServices& host, QWidget* parent = nullptr);
    ~Form1() override;

    // Runs the load, then shows the window centred on the screen with the focus in File_Name(0).
    void start();

    // Slot rows.
    std::array<QPushButton*, SlotCount> CmdGetPath{};
    std::array<QLineEdit*, SlotCount> CopyPath{};
    std::array<QPushButton*, SlotCount> StartRen{};
    std::array<QLineEdit*, SlotCount> File_Name{};
    std::array<QLineEdit*, SlotCount> File_No{};

    // Folder browser.
    DriveList* Drive1 = nullptr;
    DirList* Dir1 = nullptr;
    FileList* File1 = nullptr;

    // Bottom area.
    QPushButton* CmdChange = nullptr;
    QPushButton* LoadPath = nullptr;
    QPushButton* SavePath = nullptr;
    QPushButton* CmdEnd = nullptr;
    QCheckBox* DelCheck = nullptr;
    QLabel* Label1 = nullptr;
    ClickablePicture* Image1 = nullptr;

    // Menus.
    QMenu* mMenu = nullptr;
    QAction* mReload = nullptr;
    QAction* mSave = nullptr;
    QAction* mClear = nullptr;
    QAction* mUndo = nullptr;
    QAction* mEnd = nullptr;
    QMenu* mHejp = nullptr;
    QAction* mText = nullptr;
    QAction* mVer = nullptr;

    HostServices& host() const { return m_host; }

    // Batch copy: how long a batch runs before its progress window shows (tests shorten it).
    int batchProgressDelayMs = 1000;
    // How each batch of this window runs: the workers side by side (the program's start may set them),
    // and for tests a hook on every piece of a file.
    BatchOptions batchOptions;
    // How long the load waits for a slot's folder before it disables the slot (tests shorten it).
    int folderLimitMs = 5000;
    // A batch, an undo or a load runs (BatchSession).
    bool batchRunning() const;
    // How often a slot was written from another thread than the window's: always 0 unless a bug.
    static int slotWritesOffThread();

    // The status label's caption; the label sizes itself to it.
    void setStatusCaption(const QString& caption);

    // Handlers.
    void Form_Load();
    void LoadPath_Click();
    void mReload_Click();
    void StartRen_Click(int Index);
    void CmdGetPath_Click(int Index);
    void cmdchange_Click();
    void mClear_Click();
    void mUndo_Click();
    void DelCheck_Click();
    void SavePath_Click();
    void mSave_Click();
    void CmdEnd_Click();
    void mEnd_Click();
    void mText_Click();
    void mVer_Click();
    void Image1_Click();
    void Drive1_Change();
    void Dir1_Change();
    // The slot's preview: the names its batch would give, and what stands in their way.
    void mPreview_Click(int Index);

    // How long a click waits for its destination's answers before it tells the user (tests shorten it).
    int destinationLimitMs = 5000;
    // How the preview hashes files (tests slow it down or make hashes clash).
    FileHashFunction previewHash = hashOpenFile;

    // SlotAccess
    QString copyPath(int index) const override;
    void setCopyPath(int index, const QString& text) override;
    QString fileName(int index) const override;
    void setFileName(int index, const QString& text) override;
    QString fileNo(int index) const override;
    void setFileNo(int index, const QString& text) override;
    void setStartRenCaption(int index, const QString& caption) override;
    void setStartRenEnabled(int index, bool enabled) override;
    std::optional<QSet<QString>> namesWhenNumbered(int index) const override
    {
        return m_namesWhenNumbered.at(index);
    }
    void setNamesWhenNumbered(int index, std::optional<QSet<QString>> names) override
    {
        m_namesWhenNumbered.at(index) = std::move(names);
    }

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
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LoadedSlots m_loaded; // what the last load put into the slots

    void buildSlots(QWidget* client);
    void buildBrowser(QWidget* client);
    void buildBottom(QWidget* client);
    void buildMenus();
    void buildTabOrder();
    // The slot rows' context menu on each of their controls.
    void buildSlotMenus();
    void showSlotMenu(int Index, QWidget* control, const QPoint& pos);
    void checkSlotWriteThread() const;
    // The one place a slot button's caption is set. Sixteen buttons share each caption: a screen reader
    // hears the slot's number after it, as it does after the text boxes' names.
    static void setSlotButtonCaption(QPushButton* button, int index, const QString& caption);

    // Ctrl+digit presses a slot's action button from anywhere in the window (Form1Keys.cpp).
    void installSlotKeys();
    bool slotKeyEvent(QObject* watched, QEvent* event);
    // Files dropped on a slot's row run its batch on them (Form1Drop.cpp).
    void installSlotDrops(QWidget* client);
    bool slotDropEvent(int index, QEvent* event);
    bool slotTakesDrop(int index) const;
    void showDropMark(int index);
    void runDroppedFiles(int index, const QStringList& fullNames);
    QWidget* m_dropMark = nullptr;

    HostServices& m_host;
    // Runs the batches, the undo and the load; a child of this window.
    BatchSession* m_session = nullptr;
    // Owns the event filters whose functions call this window's members. It goes with this window's
    // own members, before the widgets' destruction sends its last events through the filters.
    std::unique_ptr<QObject> m_hookOwner = std::make_unique<QObject>();
    // Per slot: see SlotAccess::namesWhenNumbered.
    std::array<std::optional<QSet<QString>>, SlotCount> m_namesWhenNumbered;
};
