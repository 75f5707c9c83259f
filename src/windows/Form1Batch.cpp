// The batch copy behind the action buttons, and its undo: the window's handlers, which hand them to the
// batch session.
#include "Form1.h"

#include "BatchSession.h"
#include "SlotBatch.h"
#include "ui/FileList.h"

#include <QLineEdit>

#include <limits>

namespace {
WorkValue countValue(int value)
{
    if (value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max())
        return WorkValue::int16(static_cast<qint16>(value));
    // Folders of more than 32767 files do not fit the 16-bit value.
    return WorkValue::int32(value);
}

} // namespace

bool Form1::batchRunning() const
{
    return m_session->busy();
}

void Form1::StartRen_Click(int Index)
{
    if (m_session->busy() || CopyPath[Index]->text().isEmpty())
        return;
    FileCNT = countValue(File1->count() - 1);
    BatchRequest request = SlotBatch::makeRequest(*this, *this, Index);
    BatchPlan plan = planBatch(request);
    m_session->start(Index, std::move(request), std::move(plan), BatchSession::Origin::Slot);
}

void Form1::mUndo_Click()
{
    m_session->undo();
}
