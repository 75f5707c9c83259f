// A slot's preview.
#include "Form1.h"

#include "BatchSession.h"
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
    // The preview opens only when nothing else runs and the slot's start button is enabled, so a
    // cleared slot gets no preview.
    if (m_session->busy() || !StartRen[Index]->isEnabled())
        return;
    BatchRequest request = SlotBatch::makeRequest(*this, *this, Index);
    BatchPlan plan = planBatch(request);
    auto* preview = new frmPreview(std::move(request), std::move(plan), DelCheck->isChecked(), this);
    // The run starts once the preview has gone, from the event loop.
    connect(preview, &frmPreview::runRequested, this,
            [this, Index](const BatchRequest& shownRequest, const BatchPlan& shownPlan) {
                // The deferred call keeps copies of the shown request and plan, because the
                // signal's references are gone by then. The zero delay lets the preview close
                // first.
                QTimer::singleShot(0, this, [this, Index, shownRequest, shownPlan] {
                    m_session->start(Index, shownRequest, shownPlan, BatchSession::Origin::Preview);
                });
            });
    preview->open();
}
