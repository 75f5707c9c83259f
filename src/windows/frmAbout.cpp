#include "frmAbout.h"

#include "Artwork.h"
#include "ClickablePicture.h"
#include "Form1.h"
#include "Texts.h"
#include "Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QWindow>

namespace {
constexpr int ClientWidth = 2985;
constexpr int ClientHeight = 2400;
} // namespace

frmAbout::frmAbout(Form1& main) : m_main(main)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(Artwork::programIcon());
    setFont(Artwork::uiFont());
    // A dialog frame with only the close button; no taskbar button of its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(Twips::px(ClientWidth), Twips::px(ClientHeight));

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setGeometry(Twips::rect(90, 0, 2805, 240));
    lblTitle->setAlignment(Qt::AlignCenter);
    QPalette black = lblTitle->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lblTitle->setPalette(black);

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(Twips::rect(120, 240, 2775, 1140));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    List1->setTextElideMode(Qt::ElideNone);

    // The logo inside a sunken border of two pixels: 180 x 55 in a 184 x 59 box.
    picIcon = new ClickablePicture(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picIcon->setLineWidth(2);
    picIcon->setPixmap(Artwork::logo());
    picIcon->setGeometry(Twips::rect(120, 1440, 2760, 885));
    picIcon->setToolTip(Texts::logoCredit());
    // Pictures and list views are not named by their tips: a screen reader would announce nothing.
    picIcon->setAccessibleName(Texts::logoCredit());
    picIcon->setFocusPolicy(Qt::StrongFocus);
    connect(picIcon, &ClickablePicture::clicked, this, &frmAbout::picIcon_Click);

    setTabOrder(picIcon, List1);

    connect(&main, &QObject::destroyed, this, [this] { delete this; });
}

frmAbout* frmAbout::showFor(Form1& main)
{
    // Not a child of the main window: disabling the main window would disable it too.
    auto* about = new frmAbout(main);
    about->Form_Load();
    about->winId();
    if (QWindow* window = about->windowHandle())
        window->setTransientParent(main.windowHandle());
    const QRect owner = main.geometry();
    about->setGeometry(
        QRect(owner.center() - QPoint(about->width() / 2, about->height() / 2), about->size()));
    about->show();
    about->activateWindow();
    about->picIcon->setFocus(Qt::OtherFocusReason);
    return about;
}

frmAbout* frmAbout::openFor(const Form1& main)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* about = qobject_cast<frmAbout*>(widget);
        if (about && &about->m_main == &main && about->isVisible())
            return about;
    }
    return nullptr;
}

void frmAbout::Form_Load()
{
    setWindowTitle(Texts::aboutTitle());
    List1->setAccessibleName(Texts::aboutTitle());
    lblTitle->setText(Texts::caption());
    List1->clear();
    List1->addItems(Texts::aboutLines(contactAddress()));
}

void frmAbout::picIcon_Click()
{
    close();
}

void frmAbout::closeEvent(QCloseEvent* event)
{
    // Every way of closing ends here: the main window works again and takes the focus.
    event->accept();
    m_main.setEnabled(true);
    m_main.show();
    m_main.raise();
    m_main.activateWindow();
}
