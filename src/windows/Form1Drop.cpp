// Files dropped on a slot's row run that slot's batch on them, as a click with them selected would.
#include "Form1.h"

#include "BatchSession.h"
#include "SlotBatch.h"

void Form1::runDroppedFiles(int index, const QStringList& fullNames)
{
    if (!slotRow(index).takesDrop())
        return;
    BatchRequest request = SlotBatch::requestFromFiles(*this, index, fullNames);
    BatchPlan plan = planBatch(request);
    // A drop runs as a click does: numbers settled and a batch that plainly cannot fit asks first.
    m_session->start(index, std::move(request), std::move(plan), BatchSession::Origin::Slot);
}
