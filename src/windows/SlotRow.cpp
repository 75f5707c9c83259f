#include "SlotRow.h"

#include "FileUrls.h"
#include "PushButton.h"
#include "Texts.h"
#include "Twips.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

#include <limits>

namespace {
constexpr int RowPitch = 360;

QString slotName(const char* control, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(control)).arg(index);
}

QLineEdit* makeTextBox(QWidget* parent, const QString& tooltip, const QString& name, const QRect& place)
{
    auto* box = new QLineEdit(parent);
    box->setAlignment(Qt::AlignCenter);
    box->setToolTip(tooltip);
    box->setObjectName(name);
    box->setMaxLength(std::numeric_limits<int>::max());
    box->setGeometry(place);
    return box;
}

QPushButton* makeSlotButton(QWidget* parent, const QString& tooltip, const QString& name, const QRect& place)
{
    QPushButton* button = makeButton(parent, QString(), tooltip, name);
    button->setGeometry(place);
    button->setFocusPolicy(Qt::ClickFocus);
    return button;
}

enum class Drag
{
    NotOurs, // left to the control, as before files could be dropped
    Refused,
    Over,
    Dropped,
};

// What a drag event means for a row, or for no row between them; the mark follows it. Only ever a copy
// for the other side: whether the files move is the slot's own option, and a move answered here would
// have the source delete them.
Drag answerDrag(QEvent* event, const SlotRow* row, QWidget* mark, QStringList& files)
{
    if (event->type() == QEvent::DragLeave)
        mark->hide();
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
        event->type() != QEvent::Drop)
        return Drag::NotOurs;
    auto* drop = static_cast<QDropEvent*>(event);
    // Text without files is the text boxes' own, as before.
    if (!drop->mimeData() || !drop->mimeData()->hasUrls()) {
        mark->hide();
        return Drag::NotOurs;
    }
    const std::optional<QStringList> dragged = FileUrls::toNames(drop->mimeData()->urls());
    if (!dragged || !row || !row->takesDrop() || !(drop->possibleActions() & Qt::CopyAction)) {
        drop->ignore();
        mark->hide();
        return Drag::Refused;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() != QEvent::Drop) {
        mark->setGeometry(SlotRow::band(row->index()));
        mark->show();
        return Drag::Over;
    }
    mark->hide();
    files = *dragged;
    return Drag::Dropped;
}

// What opens a slot's menu besides the context menu event: the Menu key and Shift+F10 on any of its
// controls (not every platform turns them into that event), and a right click on a disabled action
// button, which gets no context menu event but still passes its event filters. The place to open at.
std::optional<QPoint> menuPlace(const QWidget* control, const QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
            (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier))
            return QPoint(0, control->height());
    } else if (event->type() == QEvent::MouseButtonPress && !control->isEnabled()) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            return mouse->position().toPoint();
    }
    return std::nullopt;
}
} // namespace

SlotRow::SlotRow(const SlotRowWindow& window, int index)
    : CmdGetPath(makeSlotButton(window.client, Texts::pathButtonTip(false), slotName("CmdGetPath", index),
                                Twips::rect(120, RowPitch * index, 855, 255))),
      CopyPath(makeTextBox(window.client, Texts::mainWindow().destinationBox, slotName("CopyPath", index),
                           Twips::rect(1080, RowPitch * index, 2175, 270))),
      StartRen(makeSlotButton(window.client, Texts::startButtonTip(false), slotName("StartRen", index),
                              Twips::rect(3360, RowPitch * index, 855, 255))),
      File_Name(makeTextBox(window.client, Texts::mainWindow().fixedPartBox, slotName("File_Name", index),
                            Twips::rect(4320, RowPitch * index, 855, 270))),
      File_No(makeTextBox(window.client, Texts::mainWindow().numberBox, slotName("File_No", index),
                          Twips::rect(5280, RowPitch * index, 735, 270))),
      m_window(window), m_index(index)
{
    CopyPath->setFocusPolicy(Qt::ClickFocus);
    setPathMode(false);
    setUsable(true);
    for (QLineEdit* box : {CopyPath, File_Name, File_No}) {
        box->setAccessibleName(QStringLiteral("%1 %2").arg(box->toolTip()).arg(index + 1));
        // A slot the user typed into names what the user chose: what its folder held when the
        // number was found says nothing of it any more.
        connect(box, &QLineEdit::textEdited, this, [this] { namesWhenNumbered.reset(); });
    }
    for (QWidget* control : controls()) {
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(control, &QWidget::customContextMenuRequested, this,
                [this, control](const QPoint& pos) { showMenu(control, pos); });
        control->setAcceptDrops(true);
        control->installEventFilter(this);
    }
    connect(CmdGetPath, &QPushButton::clicked, this, &SlotRow::pathClicked);
    connect(StartRen, &QPushButton::clicked, this, &SlotRow::startClicked);
}

std::array<QWidget*, 5> SlotRow::controls() const
{
    return {CmdGetPath, CopyPath, StartRen, File_Name, File_No};
}

QRect SlotRow::band(int index)
{
    return Twips::rect(60, RowPitch * index - 45, 6015, RowPitch);
}

void SlotRow::setCaption(QPushButton* button, const QString& caption)
{
    button->setText(caption);
    button->setAccessibleName(QStringLiteral("%1 %2").arg(caption).arg(m_index + 1));
}

void SlotRow::setUsable(bool usable)
{
    StartRen->setEnabled(usable);
    setCaption(StartRen, Texts::startButtonCaption(usable));
}

void SlotRow::setPathMode(bool clearMode)
{
    setCaption(CmdGetPath, Texts::pathButtonCaption(clearMode));
    CmdGetPath->setToolTip(Texts::pathButtonTip(clearMode));
}

bool SlotRow::takesDrop() const
{
    // What a click on the action button would do nothing with is refused.
    return !m_window.busy() && m_window.client->window()->isEnabled() && StartRen->isEnabled() &&
           !CopyPath->text().isEmpty();
}

bool SlotRow::dragEvent(QEvent* event)
{
    QStringList files;
    const Drag answer = answerDrag(event, this, m_window.dropMark, files);
    // After the drop has ended: the other side waits for its answer, and the batch may take long.
    if (answer == Drag::Dropped)
        QMetaObject::invokeMethod(
            this, [this, files] { Q_EMIT filesDropped(files); }, Qt::QueuedConnection);
    return answer != Drag::NotOurs;
}

bool SlotRow::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = static_cast<QWidget*>(watched);
    // Text boxes would claim some Ctrl keys for editing; the window's menu shortcuts win from anywhere.
    if (event->type() == QEvent::ShortcutOverride && m_window.windowKey(static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    if (const std::optional<QPoint> place = menuPlace(control, event)) {
        showMenu(control, *place);
        return true;
    }
    return dragEvent(event);
}

void SlotRow::showMenu(QWidget* control, const QPoint& pos)
{
    // The Menu key may come as a key and as a context menu event: one menu.
    if (const QWidget* open = QApplication::activePopupWidget();
        open && open->objectName() == QLatin1String("SlotMenu"))
        return;
    // A text box keeps its own edit menu; the slot's item comes last.
    auto* box = qobject_cast<QLineEdit*>(control);
    QMenu* menu = box ? box->createStandardContextMenu() : new QMenu(control);
    if (box)
        menu->addSeparator();
    menu->setObjectName(QStringLiteral("SlotMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* item = menu->addAction(m_window.previewItem());
    item->setObjectName(QStringLiteral("mPreview"));
    item->setEnabled(StartRen->isEnabled() && !m_window.busy());
    connect(item, &QAction::triggered, this, &SlotRow::previewRequested);
    menu->popup(control->mapToGlobal(pos));
}

bool SlotRow::dragOutsideRows(QEvent* event, QWidget* dropMark)
{
    QStringList none;
    return answerDrag(event, nullptr, dropMark, none) != Drag::NotOurs;
}
