// A slot's preview, its context menu, and the question before a batch that cannot fit.
#include "Form1.h"

#include "OffThread.h"

#include "BatchPreview.h"
#include "HostServices.h"
#include "SlotBatch.h"
#include "Texts.h"
#include "frmPreview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>

namespace {
// What opens a slot's menu besides the context menu event: the Menu key and Shift+F10 on any of its
// controls (not every platform turns them into that event), and a right click on a disabled action
// button, which gets no context menu event but still passes its event filters.
class SlotMenuTrigger : public QObject
{
public:
    SlotMenuTrigger(QWidget* control, std::function<void(const QPoint&)> open)
        : QObject(control), m_control(control), m_open(std::move(open))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
                m_open(QPoint(0, m_control->height()));
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonPress && !m_control->isEnabled()) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                m_open(mouse->position().toPoint());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_control;
    std::function<void(const QPoint&)> m_open;
};
} // namespace

void Form1::buildSlotMenus()
{
    for (int i = 0; i < SlotCount; ++i) {
        const std::array<QWidget*, 5> controls{CmdGetPath[i], CopyPath[i], StartRen[i], File_Name[i],
                                               File_No[i]};
        for (QWidget* control : controls) {
            const auto open = [this, i, control](const QPoint& pos) { showSlotMenu(i, control, pos); };
            control->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(control, &QWidget::customContextMenuRequested, this, open);
            control->installEventFilter(new SlotMenuTrigger(control, open));
        }
    }
}

void Form1::showSlotMenu(int Index, QWidget* control, const QPoint& pos)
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
    QAction* item = menu->addAction(Texts::preview().menuItem);
    item->setObjectName(QStringLiteral("mPreview"));
    item->setEnabled(StartRen[Index]->isEnabled() && !m_batchRunning);
    connect(item, &QAction::triggered, this, [this, Index] { mPreview_Click(Index); });
    menu->popup(control->mapToGlobal(pos));
}

void Form1::mPreview_Click(int Index)
{
    if (m_batchRunning || !StartRen[Index]->isEnabled())
        return;
    BatchRequest request = SlotBatch::makeRequest(*this, *this, Index);
    BatchPlan plan = planBatch(request);
    auto* preview = new frmPreview(std::move(request), std::move(plan), DelCheck->isChecked(), this);
    // The run starts once the preview has gone, from the event loop.
    connect(preview, &frmPreview::runRequested, this,
            [this, Index](const BatchRequest& shownRequest, const BatchPlan& shownPlan) {
                QTimer::singleShot(0, this, [this, Index, shownRequest, shownPlan] {
                    // The preview has gone: the user works in this window again, and the batch gives
                    // the focus back here.
                    activateWindow();
                    NewPath = shownRequest.newPath;
                    OldPath = shownRequest.oldPath;
                    runSlotBatch(Index, shownRequest, shownPlan);
                });
            });
    preview->open();
}

bool Form1::confirmSpace(const BatchRequest& request, const BatchPlan& plan)
{
    if (plan.items.isEmpty())
        return true;
    struct Space
    {
        std::optional<qint64> free;
        qint64 needed = 0;
    };
    const auto space = std::make_shared<Space>();
    const bool answered = askDestination(request, [space, plan, move = DelCheck->isChecked()] {
        space->free = freeSpace(planDestination(plan));
        if (space->free)
            space->needed = spaceNeeded(plan, move);
    });
    if (!answered)
        return false;
    if (!space->free || space->needed <= *space->free)
        return true;
    return m_host.messageBox(Texts::spaceQuestion(space->needed, *space->free, request.newPath),
                             MsgBox::YesNo, Texts::title()) == MsgBox::Yes;
}

bool Form1::askDestination(const BatchRequest& request, std::function<void()> look)
{
    if (runWithin(std::move(look), destinationLimitMs))
        return true;
    m_host.messageBox(Texts::destinationNotAnswering(request.newPath), MsgBox::OkOnly, Texts::title());
    return false;
}
