// A slot's preview and its context menu.
#include "Form1.h"

#include "BatchSession.h"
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
    QAction* item = menu->addAction(Texts::preview(DelCheck->isChecked()).menuItem);
    item->setObjectName(QStringLiteral("mPreview"));
    item->setEnabled(StartRen[Index]->isEnabled() && !m_session->busy());
    connect(item, &QAction::triggered, this, [this, Index] { mPreview_Click(Index); });
    menu->popup(control->mapToGlobal(pos));
}

void Form1::mPreview_Click(int Index)
{
    if (m_session->busy() || !StartRen[Index]->isEnabled())
        return;
    BatchRequest request = SlotBatch::makeRequest(*this, *this, Index);
    BatchPlan plan = planBatch(request);
    auto* preview =
        new frmPreview(std::move(request), std::move(plan), DelCheck->isChecked(), this, previewHash);
    // The run starts once the preview has gone, from the event loop.
    connect(preview, &frmPreview::runRequested, this,
            [this, Index](const BatchRequest& shownRequest, const BatchPlan& shownPlan) {
                QTimer::singleShot(0, this, [this, Index, shownRequest, shownPlan] {
                    m_session->start(Index, shownRequest, shownPlan, BatchSession::Origin::Preview);
                });
            });
    preview->open();
}
