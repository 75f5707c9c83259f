// The batch copy behind the action buttons, and its undo: the window's handlers, which hand them to the
// batch session.
#include "Form1.h"

#include "BatchSession.h"
#include "SlotBatch.h"
#include "ui/FileList.h"

#include <QLineEdit>
#include <QThread>

#include <atomic>
#include <limits>

namespace {
std::atomic<int> offThreadSlotWrites{0};

WorkValue countValue(int value)
{
    if (value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max())
        return WorkValue::int16(static_cast<qint16>(value));
    // Folders of more than 32767 files do not fit the 16-bit value.
    return WorkValue::int32(value);
}

} // namespace

int Form1::slotWritesOffThread()
{
    return offThreadSlotWrites.load();
}

void Form1::checkSlotWriteThread() const
{
    // Widgets belong to the window's thread; a batch's worker must hand its news over instead.
    if (QThread::currentThread() != thread()) {
        ++offThreadSlotWrites;
        qCritical("A slot was written from a thread that is not the window's");
    }
}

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
