// A slot's preview, its context menu, and the question before a batch that cannot fit.
#include "Form1.h"

#include "BatchPreview.h"
#include "HostServices.h"
#include "SlotBatch.h"
#include "Texts.h"
#include "frmPreview.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>

namespace {
// Right clicks on a widget, handed to a function of their position before the widget sees them.
class DisabledButtonMenu : public QObject
{
public:
    DisabledButtonMenu(QObject* parent, std::function<bool(const QPoint&)> open)
        : QObject(parent), m_open(std::move(open))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton && m_open(mouse->position().toPoint()))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(const QPoint&)> m_open;
};
} // namespace

void Form1::buildSlotMenus()
{
    for (int i = 0; i < SlotCount; ++i) {
        const std::array<QWidget*, 5> controls{CmdGetPath[i], CopyPath[i], StartRen[i], File_Name[i],
                                               File_No[i]};
        for (QWidget* control : controls) {
            control->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(control, &QWidget::customContextMenuRequested, this,
                    [this, i, control](const QPoint& pos) { showSlotMenu(i, control, pos); });
        }
    }
    // A disabled action button gets no context menu event; its right click still passes its event
    // filters, and opens the slot's menu with the item disabled.
    for (int i = 0; i < SlotCount; ++i) {
        QPushButton* button = StartRen[i];
        button->installEventFilter(new DisabledButtonMenu(button, [this, i, button](const QPoint& pos) {
            if (button->isEnabled())
                return false;
            showSlotMenu(i, button, pos);
            return true;
        }));
    }
}

void Form1::showSlotMenu(int Index, QWidget* control, const QPoint& pos)
{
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
    auto* preview =
        new frmPreview(std::move(request), std::move(plan), DelCheck->isChecked(), this, previewHash);
    // The run starts once the preview has gone, from the event loop.
    connect(preview, &frmPreview::runRequested, this,
            [this, Index](const BatchRequest& shownRequest, const BatchPlan& shownPlan) {
                QTimer::singleShot(0, this, [this, Index, shownRequest, shownPlan] {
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
    const std::optional<qint64> free = freeSpace(planDestination(plan));
    if (!free)
        return true;
    const qint64 needed = spaceNeeded(plan, DelCheck->isChecked());
    if (needed <= *free)
        return true;
    return m_host.messageBox(Texts::spaceQuestion(needed, *free, request.newPath), MsgBox::YesNo,
                             Texts::title()) == MsgBox::Yes;
}
