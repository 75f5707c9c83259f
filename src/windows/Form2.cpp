#include "Form2.h"

#include "Artwork.h"
#include "Form1.h"
#include "HostServices.h"
#include "Paths.h"
#include "TextFile.h"
#include "Texts.h"
#include "Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace {
constexpr int ClientWidth = 7320;
constexpr int ClientHeight = 4050;
// The client area's distance from the screen's top-left corner.
constexpr int ScreenLeft = 45;
constexpr int ScreenTop = 330;
} // namespace

Form2::Form2(Form1& main) : m_main(main)
{
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Texts::manualTitle());
    setWindowIcon(Artwork::programIcon());
    setFont(Artwork::uiFont());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips::px(ClientWidth), Twips::px(ClientHeight));

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    // A list view is not named by a label or a tip: a screen reader hears the window's title for it.
    List1->setAccessibleName(Texts::manualTitle());
    List1->setGeometry(Twips::rect(120, 120, 7095, 3300));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    List1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    List1->setTextElideMode(Qt::ElideNone);
    List1->setUniformItemSizes(true);

    Command1 = new QPushButton(Texts::manualWindow().closeButton, this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(Twips::rect(120, 3480, 7095, 495));
    Command1->setDefault(true);
    Command1->setAutoDefault(true);
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);

    setTabOrder(List1, Command1);

    // The manual goes when the program goes, even though it is a window of its own.
    connect(&main, &QObject::destroyed, this, [this] { delete this; });
}

Form2* Form2::openFor(const Form1& main)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* manual = qobject_cast<Form2*>(widget);
        if (manual && &manual->m_main == &main && !manual->isHidden())
            return manual;
    }
    return nullptr;
}

Form2* Form2::showFor(Form1& main)
{
    if (Form2* manual = openFor(main)) {
        manual->showNormal();
        manual->raise();
        manual->activateWindow();
        return manual;
    }
    auto* manual = new Form2(main);
    manual->Form_Load();
    const QScreen* screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    // setGeometry places the client area, which is what the offsets measure.
    manual->setGeometry(QRect(origin + QPoint(Twips::px(ScreenLeft), Twips::px(ScreenTop)), manual->size()));
    manual->show();
    manual->activateWindow();
    return manual;
}

void Form2::Form_Load()
{
    TextFile = Paths::inFolder(m_main.host().manualFolder(), ManualText::fileName());
    List1->clear();
    TextFileReader file;
    if (!file.open(TextFile).ok()) {
        List1->addItem(Texts::manualUnreadableRow(ManualText::fileName()));
        // The row names the file; its full name is one hover away.
        List1->item(0)->setToolTip(TextFile);
        return;
    }
    const TextRows text =
        file.readRows({ManualLimits::MaxRows, ManualLimits::MaxBytes, ManualLimits::MaxRowBytes});
    List1->addItems(text.rows);
    if (!text.result.ok())
        List1->addItem(Texts::manualUnreadableRow(ManualText::fileName()));
    else if (text.cut)
        List1->addItem(Texts::manualCutRow());
}

void Form2::Command1_Click()
{
    close();
}

void Form2::Form_Unload()
{
    // The main window may have closed while the manual stayed open: it comes back with its load.
    if (m_main.isHidden()) {
        m_main.start();
        return;
    }
    m_main.show();
    m_main.raise();
    m_main.activateWindow();
}

void Form2::closeEvent(QCloseEvent* event)
{
    event->accept();
    Form_Unload();
}

void Form2::keyPressEvent(QKeyEvent* event)
{
    // Command1 is the default button: Enter that the list passed on presses it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        Command1->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
