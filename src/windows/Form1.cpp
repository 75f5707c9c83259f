/*
 * Builds the main window's fixed-size client area in order: slot rows, browser, bottom controls,
 * menus, then one tab chain, with slot keys that click each slot's start button. The window hands
 * a batch session pointers and callbacks into itself, which the session uses only when a command
 * runs. start() returns the window to its first state, runs the load and centres the shown window.
 * The load sits between the session's begin and end, so it pauses input and holds a close as a
 * batch does, and an Enter that no control takes goes to the default end button.
 */
#include "Form1.h"

#include "Artwork.h"
#include "BatchSession.h"
#include "ClickablePicture.h"
#include "DestinationLoad.h"
#include "HostServices.h"
#include "PushButton.h"
#include "SlotKeys.h"
#include "Texts.h"
#include "Twips.h"
#include "ui/DirList.h"
#include "ui/DriveList.h"
#include "ui/FileList.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

namespace {
// Sizes in twips, which Twips::px turns into pixels; the window's height adds the menu bar to the
// client's.
constexpr int ClientWidth = 8985;
constexpr int ClientHeight = 6720;

// The menus' keys that the text boxes would otherwise claim for editing.
bool isMenuShortcut(const QKeyEvent* key)
{
    // Only Control alone counts: Ctrl+L is a menu key, but Ctrl+Shift+L is not and stays with the
    // text box. Ctrl+Z is not listed, so a text box keeps it.
    if (key->modifiers() != Qt::ControlModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_L:
    case Qt::Key_S:
    case Qt::Key_D:
    case Qt::Key_T:
        return true;
    default:
        return false;
    }
}
} // namespace

// sessionWindow() runs before the body builds any widget. Its lambdas reach DelCheck and mUndo
// only when called, after buildBottom and buildMenus have set them.
Form1::Form1(HostServices& host, QWidget* parent)
    : QMainWindow(parent), m_host(host), m_session(new BatchSession(sessionWindow()))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Texts::captionBeforeLoad());
    setWindowIcon(Artwork::programIcon());
    setFont(Artwork::uiFont());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(Twips::px(ClientWidth), Twips::px(ClientHeight));
    setCentralWidget(client);

    buildSlots(client);
    buildBrowser(client);
    buildBottom(client);
    buildMenus();
    buildTabOrder();
    // Ctrl+digit: a disabled slot's button does nothing, as when clicked.
    m_keys = std::make_unique<SlotKeys>(this, [this](int index) { StartRen[index]->click(); });

    // The central widget sits below the menu bar, so the fixed height adds the bar's size hint to
    // the client's height.
    setFixedSize(client->width(), client->height() + menuBar()->sizeHint().height());
}

Form1::~Form1() = default;

SessionWindow Form1::sessionWindow()
{
    SessionWindow window;
    window.widget = this;
    window.host = &m_host;
    window.values = this;
    window.slots = this;
    window.browser = this;
    // These are addresses, not copies, so a test that changes batchOptions or a limit after
    // construction still changes what the session reads.
    window.options = &batchOptions;
    window.progressDelayMs = &batchProgressDelayMs;
    window.destinationLimitMs = &destinationLimitMs;
    window.moves = [this] { return DelCheck->isChecked(); };
    window.showStatus = [this](const QString& caption) { setStatusCaption(caption); };
    window.setUndoEnabled = [this](bool enabled) { mUndo->setEnabled(enabled); };
    return window;
}

void Form1::buildSlots(QWidget* client)
{
    SlotRowWindow window;
    window.client = client;
    window.busy = [this] { return batchRunning(); };
    window.previewItem = [this] { return Texts::preview(DelCheck->isChecked()).menuItem; };
    window.windowKey = isMenuShortcut;
    buildRows(std::move(window));
    // Each lambda captures i by value, so every row's signals reach the handler with that row's
    // slot index.
    for (int i = 0; i < SlotCount; ++i) {
        const SlotRow& row = slotRow(i);
        connect(&row, &SlotRow::pathClicked, this, [this, i] { CmdGetPath_Click(i); });
        connect(&row, &SlotRow::startClicked, this, [this, i] { StartRen_Click(i); });
        connect(&row, &SlotRow::previewRequested, this, [this, i] { mPreview_Click(i); });
        connect(&row, &SlotRow::filesDropped, this,
                [this, i](const QStringList& files) { runDroppedFiles(i, files); });
    }
}

void Form1::buildBottom(QWidget* client)
{
    const Texts::MainWindowTexts& texts = Texts::mainWindow();
    CmdChange =
        makeButton(client, texts.changeButton, Texts::changeButtonTip(false), QStringLiteral("CmdChange"));
    CmdChange->setGeometry(Twips::rect(120, 5760, 2055, 405));
    // With ClickFocus the mode button takes focus from a click but not from Tab, and buildTabOrder
    // also leaves it out of the chain.
    CmdChange->setFocusPolicy(Qt::ClickFocus);

    LoadPath = makeButton(client, texts.loadButton, texts.loadButtonTip, QStringLiteral("LoadPath"));
    LoadPath->setGeometry(Twips::rect(120, 6240, 975, 405));

    SavePath = makeButton(client, texts.saveButton, texts.saveButtonTip, QStringLiteral("SavePath"));
    SavePath->setGeometry(Twips::rect(1200, 6240, 975, 405));

    DelCheck = new QCheckBox(texts.moveOption, client);
    DelCheck->setObjectName(QStringLiteral("DelCheck"));
    DelCheck->setToolTip(texts.moveOptionTip);
    DelCheck->setGeometry(Twips::rect(2280, 5880, 2295, 180));

    Label1 = new QLabel(client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont statusFont;
    statusFont.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                            QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                            QStringLiteral("IPAGothic")});
    statusFont.setPointSizeF(21.75);
    statusFont.setWeight(QFont::Normal);
    Label1->setFont(statusFont);
    Label1->move(Twips::px(2400), Twips::px(6120));
    setStatusCaption(Texts::statusAtStart());

    Image1 = new ClickablePicture(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Artwork::logo());
    Image1->setToolTip(Texts::logoCredit());
    Image1->setAccessibleName(Texts::logoCredit());
    Image1->setGeometry(Twips::rect(4680, 5790, 2700, 825));

    CmdEnd = makeButton(client, texts.endButton, texts.endButtonTip, QStringLiteral("CmdEnd"));
    CmdEnd->setGeometry(Twips::rect(7440, 5760, 1455, 885));
    // As the default button, CmdEnd is also what keyPressEvent clicks on an Enter that no control
    // took.
    CmdEnd->setDefault(true);

    connect(CmdChange, &QPushButton::clicked, this, &Form1::cmdchange_Click);
    connect(LoadPath, &QPushButton::clicked, this, &Form1::LoadPath_Click);
    connect(SavePath, &QPushButton::clicked, this, &Form1::SavePath_Click);
    connect(CmdEnd, &QPushButton::clicked, this, &Form1::CmdEnd_Click);
    connect(DelCheck, &QCheckBox::stateChanged, this, &Form1::DelCheck_Click);
    connect(Image1, &ClickablePicture::clicked, this, &Form1::Image1_Click);
}

void Form1::buildMenus()
{
    const Texts::MainWindowTexts& texts = Texts::mainWindow();
    auto addItem = [this](QMenu* menu, const QString& name, const QString& caption, const QKeySequence& keys,
                          void (Form1::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(keys);
        // With WindowShortcut the keys act while this window is active, and not from the manual or
        // the About window.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    mMenu = menuBar()->addMenu(texts.menu);
    mMenu->setObjectName(QStringLiteral("mMenu"));
    mReload = addItem(mMenu, QStringLiteral("mReload"), texts.reloadItem, QKeySequence(Qt::CTRL | Qt::Key_L),
                      &Form1::mReload_Click);
    mSave = addItem(mMenu, QStringLiteral("mSave"), texts.saveItem, QKeySequence(Qt::CTRL | Qt::Key_S),
                    &Form1::mSave_Click);
    mClear = addItem(mMenu, QStringLiteral("mClear"), texts.clearItem, QKeySequence(Qt::CTRL | Qt::Key_D),
                     &Form1::mClear_Click);
    // Ctrl+Z in a text box stays the box's own undo of the typing: the box claims the key first.
    mUndo = addItem(mMenu, QStringLiteral("mUndo"), texts.undoItem, QKeySequence(Qt::CTRL | Qt::Key_Z),
                    &Form1::mUndo_Click);
    mUndo->setEnabled(false);
    mMenu->addSeparator()->setObjectName(QStringLiteral("mBar"));
    // An empty key sequence gives the item no shortcut; mVer below is the same.
    mEnd = addItem(mMenu, QStringLiteral("mEnd"), texts.endItem, QKeySequence(), &Form1::mEnd_Click);

    mHejp = menuBar()->addMenu(texts.helpMenu);
    mHejp->setObjectName(QStringLiteral("mHejp"));
    mText = addItem(mHejp, QStringLiteral("mText"), texts.manualItem, QKeySequence(Qt::CTRL | Qt::Key_T),
                    &Form1::mText_Click);
    mVer = addItem(mHejp, QStringLiteral("mVer"), texts.aboutItem, QKeySequence(), &Form1::mVer_Click);
}

void Form1::buildTabOrder()
{
    QList<QWidget*> order;
    for (int i = 0; i < SlotCount; ++i) {
        order.push_back(File_Name[i]);
        order.push_back(File_No[i]);
    }
    order << LoadPath << SavePath << CmdEnd << Drive1 << Dir1 << File1 << DelCheck;
    // Links each widget to the next, so n widgets take n-1 calls: from the first slot's name box,
    // through each slot's pair, to DelCheck last.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Form1::start()
{
    // The window may be opened again after it closed (from the manual): it starts as it did the first
    // time. The load sets the slots, the caption and the browser; the rest is set here.
    if (ClrFrag == 1)
        cmdchange_Click();
    DelCheck->setChecked(false);
    setStatusCaption(Texts::statusAtStart());
    Form_Load();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    show();
    // Once shown the frame is known: centre the whole window, frame included.
    if (screen)
        move(pos() + screen->availableGeometry().center() - frameGeometry().center());
    activateWindow();
    File_Name[0]->setFocus(Qt::OtherFocusReason);
}

void Form1::setStatusCaption(const QString& caption)
{
    Label1->setText(caption);
    // buildBottom only positions the label, so each caption resizes it from its top-left point.
    Label1->adjustSize();
}

// --- Load ---------------------------------------------------------------------------------

void Form1::Form_Load()
{
    // A load or reload asked for while a batch, undo or load runs does nothing.
    if (m_session->busy())
        return;
    setWindowTitle(Texts::caption());
    LoadTarget target{*this, *this, *this, m_host.programFolder(), m_host.listFileFolder(), &m_loaded};
    QStringList noAnswer;
    target.folderLimitMs = folderLimitMs;
    // The load fills this list with the folders that gave no answer within folderLimitMs; an empty
    // list means no message.
    target.noAnswer = &noAnswer;
    // The slots' folders are read off this thread: the window paints meanwhile, takes no input, and
    // a close asked for waits for the load's end, as for a batch.
    m_session->begin();
    loadDestinations(target);
    const QString report = noAnswer.isEmpty() ? QString() : Texts::foldersNotAnswering(noAnswer);
    // When the window is shown, end() carries the report, empty or not. At the first start the
    // window is still hidden, so the report is queued and its box runs from the event loop after
    // start() has called show().
    if (isVisible() || report.isEmpty()) {
        m_session->end(report);
        return;
    }
    // At the start the window is not shown yet: the message comes over it once it is.
    m_session->end(QString());
    // The report is captured by value because the queued call runs after this function's locals
    // are gone.
    QMetaObject::invokeMethod(
        this, [this, report] { m_host.messageBox(report, MsgBox::OkOnly, Texts::title()); },
        Qt::QueuedConnection);
}

void Form1::LoadPath_Click()
{
    Form_Load();
}

void Form1::mReload_Click()
{
    Form_Load();
}

// --- Keyboard ------------------------------------------------------------------------------

void Form1::keyPressEvent(QKeyEvent* event)
{
    // CmdEnd is the default button: Enter that no control took clicks it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Masking KeypadModifier lets the keypad's Enter count, while Shift+Enter or Ctrl+Enter go
        // to QMainWindow. The key is accepted even when CmdEnd is disabled.
        if (CmdEnd->isEnabled())
            CmdEnd->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
