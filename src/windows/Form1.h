#pragma once

#include "BatchPlan.h"
#include "BatchRun.h"
#include "LoadedSlots.h"
#include "WindowBrowser.h"
#include "WindowSlots.h"
#include "WorkValue.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class BatchSession;
struct SessionWindow;
class HostServices;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class SlotKeys;

// A picture that reports clicks.
class ClickablePicture;

// The main window: 16 slot rows, the folder browser, the bottom buttons and the menus. The rows
// (WindowSlots) and the browser (WindowBrowser) are parts of their own; the window connects them to its
// handlers, which carry the names of the events they answer. The work itself lives in the workspace
// and listfile layers.
class Form1 : public QMainWindow, public Workspace, public WindowSlots, public WindowBrowser
{
    Q_OBJECT
public:
    explicit Form1(HostServices& host, QWidget* parent = nullptr);
    ~Form1() override;

    // Runs the load, then shows the window centred on the screen with the focus in File_Name(0).
    void start();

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
    // The slot's preview: the names its batch would give, and what stands in their way.
    void mPreview_Click(int Index);

    // How long a click waits for its destination's answers before it tells the user (tests shorten it).
    int destinationLimitMs = 5000;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    LoadedSlots m_loaded; // what the last load put into the slots

    void buildSlots(QWidget* client);
    void buildBottom(QWidget* client);
    void buildMenus();
    void buildTabOrder();
    // What the batch session reaches of this window.
    SessionWindow sessionWindow();

    // Files dropped on a slot's row run its batch on them (Form1Drop.cpp).
    void runDroppedFiles(int index, const QStringList& fullNames);

    HostServices& m_host;
    // The slot keys call this window's members: they go with its own members, before the widgets'
    // destruction sends its last events through their filter.
    std::unique_ptr<SlotKeys> m_keys;
    // Runs the batches, the undo and the load; a child of this window.
    BatchSession* m_session = nullptr;
};
