#include "Form1.h"

#include "Artwork.h"
#include "BatchSession.h"
#include "ClickablePicture.h"
#include "DestinationLoad.h"
#include "HostServices.h"
#include "Texts.h"
#include "Twips.h"
#include "ui/DirList.h"
#include "ui/DriveList.h"
#include "ui/FileList.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include <limits>

namespace {
constexpr int RowPitch = 360;
constexpr int ClientWidth = 8985;
constexpr int ClientHeight = 6720;

QString slotName(const char* control, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(control)).arg(index);
}

QLineEdit* makeTextBox(QWidget* parent, const QString& tooltip, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setAlignment(Qt::AlignCenter);
    box->setToolTip(tooltip);
    box->setObjectName(name);
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

QPushButton* makeButton(QWidget* parent, const QString& caption, const QString& tooltip, const QString& name)
{
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(tooltip);
    button->setObjectName(name);
    // Enter on a focused button clicks it, as in a dialog.
    button->setAutoDefault(true);
    return button;
}

bool isMenuShortcut(const QKeyEvent* key)
{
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

Form1::Form1(HostServices& host, QWidget* parent)
    : QMainWindow(parent), m_host(host), m_session(new BatchSession(*this))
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
    installSlotKeys();
    installSlotDrops(client);

    setFixedSize(client->width(), client->height() + menuBar()->sizeHint().height());
}

Form1::~Form1() = default;

void Form1::buildSlots(QWidget* client)
{
    const Texts::MainWindowTexts& texts = Texts::mainWindow();
    for (int i = 0; i < SlotCount; ++i) {
        const int top = RowPitch * i;
        CmdGetPath[i] = makeButton(client, QString(), Texts::pathButtonTip(false), slotName("CmdGetPath", i));
        CmdGetPath[i]->setGeometry(Twips::rect(120, top, 855, 255));
        CmdGetPath[i]->setFocusPolicy(Qt::ClickFocus);

        CopyPath[i] = makeTextBox(client, texts.destinationBox, slotName("CopyPath", i));
        CopyPath[i]->setGeometry(Twips::rect(1080, top, 2175, 270));
        CopyPath[i]->setFocusPolicy(Qt::ClickFocus);

        StartRen[i] = makeButton(client, QString(), Texts::startButtonTip(false), slotName("StartRen", i));
        StartRen[i]->setGeometry(Twips::rect(3360, top, 855, 255));
        StartRen[i]->setFocusPolicy(Qt::ClickFocus);

        File_Name[i] = makeTextBox(client, texts.fixedPartBox, slotName("File_Name", i));
        File_Name[i]->setGeometry(Twips::rect(4320, top, 855, 270));

        File_No[i] = makeTextBox(client, texts.numberBox, slotName("File_No", i));
        File_No[i]->setGeometry(Twips::rect(5280, top, 735, 270));

        setSlotButtonCaption(CmdGetPath[i], i, Texts::pathButtonCaption(false));
        setSlotButtonCaption(StartRen[i], i, SlotText::usable());
        for (QLineEdit* box : {CopyPath[i], File_Name[i], File_No[i]}) {
            box->setAccessibleName(QStringLiteral("%1 %2").arg(box->toolTip()).arg(i + 1));
            box->installEventFilter(this);
            // A slot the user typed into names what the user chose: what its folder held when the
            // number was found says nothing of it any more.
            connect(box, &QLineEdit::textEdited, this, [this, i] { m_namesWhenNumbered.at(i).reset(); });
        }

        connect(CmdGetPath[i], &QPushButton::clicked, this, [this, i] { CmdGetPath_Click(i); });
        connect(StartRen[i], &QPushButton::clicked, this, [this, i] { StartRen_Click(i); });
    }
    buildSlotMenus();
}

void Form1::buildBrowser(QWidget* client)
{
    Drive1 = new DriveList(client);
    Drive1->setObjectName(QStringLiteral("Drive1"));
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

    connect(Drive1, &DriveList::driveChanged, this, &Form1::Drive1_Change);
    connect(Dir1, &DirList::pathChanged, this, &Form1::Dir1_Change);
}

void Form1::buildBottom(QWidget* client)
{
    const Texts::MainWindowTexts& texts = Texts::mainWindow();
    CmdChange =
        makeButton(client, texts.changeButton, Texts::changeButtonTip(false), QStringLiteral("CmdChange"));
    CmdChange->setGeometry(Twips::rect(120, 5760, 2055, 405));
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
    Label1->adjustSize();
}

// --- Load ---------------------------------------------------------------------------------

void Form1::Form_Load()
{
    if (m_session->busy())
        return;
    setWindowTitle(Texts::caption());
    LoadTarget target{*this, *this, *this, m_host.programFolder(), m_host.listFileFolder(), &m_loaded};
    QStringList noAnswer;
    target.folderLimitMs = folderLimitMs;
    target.noAnswer = &noAnswer;
    // The slots' folders are read off this thread: the window paints meanwhile, takes no input, and
    // a close asked for waits for the load's end, as for a batch.
    m_session->begin();
    loadDestinations(target);
    const QString report = noAnswer.isEmpty() ? QString() : Texts::foldersNotAnswering(noAnswer);
    if (isVisible() || report.isEmpty()) {
        m_session->end(report);
        return;
    }
    // At the start the window is not shown yet: the message comes over it once it is.
    m_session->end(QString());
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

// --- Folder browser coupling ----------------------------------------------------------------

void Form1::Drive1_Change()
{
    if (!Dir1->setPath(Drive1->drive())) {
        // A drive that cannot be opened: stay on the folder that is shown.
        const QSignalBlocker blocker(Drive1);
        Drive1->setDrive(Dir1->path());
    }
}

void Form1::Dir1_Change()
{
    // The folder list has just read this folder: its files come with it.
    QStringList files;
    if (Dir1->takeFiles(files))
        File1->setListing(Dir1->path(), std::move(files));
    else
        File1->setPath(Dir1->path());
}

// --- Keyboard ------------------------------------------------------------------------------

void Form1::keyPressEvent(QKeyEvent* event)
{
    // CmdEnd is the default button: Enter that no control took clicks it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (CmdEnd->isEnabled())
            CmdEnd->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    // Text boxes would claim some Ctrl keys for editing; the menu shortcuts win from anywhere.
    if (event->type() == QEvent::ShortcutOverride && isMenuShortcut(static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::setSlotButtonCaption(QPushButton* button, int index, const QString& caption)
{
    button->setText(caption);
    button->setAccessibleName(QStringLiteral("%1 %2").arg(caption).arg(index + 1));
}

// --- SlotAccess ----------------------------------------------------------------------------

QString Form1::copyPath(int index) const
{
    return CopyPath[index]->text();
}
void Form1::setCopyPath(int index, const QString& text)
{
    checkSlotWriteThread();
    CopyPath[index]->setText(text);
}
QString Form1::fileName(int index) const
{
    return File_Name[index]->text();
}
void Form1::setFileName(int index, const QString& text)
{
    checkSlotWriteThread();
    File_Name[index]->setText(text);
}
QString Form1::fileNo(int index) const
{
    return File_No[index]->text();
}
void Form1::setFileNo(int index, const QString& text)
{
    checkSlotWriteThread();
    File_No[index]->setText(text);
}
void Form1::setStartRenCaption(int index, const QString& caption)
{
    checkSlotWriteThread();
    setSlotButtonCaption(StartRen[index], index, caption);
}
void Form1::setStartRenEnabled(int index, bool enabled)
{
    checkSlotWriteThread();
    StartRen[index]->setEnabled(enabled);
}

// --- FolderBrowser -------------------------------------------------------------------------

bool Form1::setDrive(const QString& fullPath)
{
    return Drive1->setDrive(fullPath);
}
QString Form1::dirPath() const
{
    return QDir::toNativeSeparators(Dir1->path());
}
bool Form1::setDirPath(const QString& path)
{
    return Dir1->setPath(path);
}
void Form1::showFiles(const QString& folder, QStringList files)
{
    File1->setListing(folder, std::move(files));
}
bool Form1::setFilePath(const QString& path)
{
    return File1->setPath(path);
}
int Form1::fileCount() const
{
    return File1->count();
}
QString Form1::fileNameAt(int index) const
{
    return File1->nameAt(index);
}

QStringList Form1::fileNames() const
{
    return File1->names();
}
bool Form1::fileSelected(int index) const
{
    return File1->isSelected(index);
}
QList<int> Form1::selectedFiles() const
{
    return File1->selectedRows();
}
void Form1::refreshFiles()
{
    File1->refresh();
}
