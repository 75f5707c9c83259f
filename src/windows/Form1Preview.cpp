// A slot's preview, and the question before a batch that cannot fit.
#include "Form1.h"

#include "OffThread.h"

#include "BatchPreview.h"
#include "HostServices.h"
#include "SlotBatch.h"
#include "Texts.h"
#include "frmPreview.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>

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
