// Files dropped on a slot's row run that slot's batch on them, as a click with them selected would.
#include "Form1.h"

#include "SlotBatch.h"

void Form1::runDroppedFiles(int index, const QStringList& fullNames)
{
    if (!slotRow(index).takesDrop())
        return;
    BatchRequest request = SlotBatch::requestFromFiles(*this, index, fullNames);
    NewPath = request.newPath;
    OldPath = request.oldPath;
    BatchPlan plan = planBatch(request);
    // A drop runs as a click does: numbers settled and a batch that plainly cannot fit asks first.
    if (!prepareBatch(index, request, plan))
        return;
    runSlotBatch(index, std::move(request), std::move(plan));
}
