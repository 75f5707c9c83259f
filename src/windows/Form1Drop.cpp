// Files dropped on a slot's row run that slot's batch on them, as a click with them selected would.
#include "Form1.h"

#include "BatchSession.h"
#include "EventHook.h"
#include "FileUrls.h"
#include "SlotBatch.h"
#include "Twips.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

namespace {
constexpr int RowPitch = 360;

// The band of a row on the window, around its five parts: the gaps between them take drops too.
QRect rowBand(int index)
{
    return Twips::rect(60, RowPitch * index - 45, 6015, RowPitch);
}

// The files a drag carries; nothing when it carries no URL or one that is not a local file.
std::optional<QStringList> draggedFiles(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return std::nullopt;
    return FileUrls::toNames(mime->urls());
}
} // namespace

void Form1::installSlotDrops(QWidget* client)
{
    m_dropMark = new QWidget(client);
    m_dropMark->setObjectName(QStringLiteral("SlotDropMark"));
    m_dropMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropMark->setAutoFillBackground(true);
    m_dropMark->setBackgroundRole(QPalette::Highlight);
    // Under the rows' parts, around them.
    m_dropMark->stackUnder(CmdGetPath[0]);
    m_dropMark->hide();

    for (int i = 0; i < SlotCount; ++i) {
        auto* hook = new EventHook([this, i](QObject*, QEvent* event) { return slotDropEvent(i, event); },
                                   m_hookOwner.get());
        for (QWidget* part : std::initializer_list<QWidget*>{CmdGetPath[i], CopyPath[i], StartRen[i],
                                                             File_Name[i], File_No[i]}) {
            part->setAcceptDrops(true);
            part->installEventFilter(hook);
        }
    }
    // Between the parts of a row the window itself takes the drop for that row.
    client->setAcceptDrops(true);
    client->installEventFilter(new EventHook(
        [this](QObject*, QEvent* event) {
            if (event->type() == QEvent::DragLeave)
                return slotDropEvent(-1, event);
            if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
                event->type() != QEvent::Drop)
                return false;
            const QPoint at = static_cast<QDropEvent*>(event)->position().toPoint();
            for (int i = 0; i < SlotCount; ++i) {
                if (rowBand(i).contains(at))
                    return slotDropEvent(i, event);
            }
            return slotDropEvent(-1, event);
        },
        m_hookOwner.get()));
}

bool Form1::slotTakesDrop(int index) const
{
    // What a click on the action button would do nothing with is refused.
    return index >= 0 && !m_session->busy() && isEnabled() && StartRen[index]->isEnabled() &&
           !CopyPath[index]->text().isEmpty();
}

void Form1::showDropMark(int index)
{
    if (index < 0) {
        m_dropMark->hide();
        return;
    }
    m_dropMark->setGeometry(rowBand(index));
    m_dropMark->show();
}

bool Form1::slotDropEvent(int index, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragLeave:
        showDropMark(-1);
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    // Text without files is the text boxes' own, as before.
    if (!drop->mimeData() || !drop->mimeData()->hasUrls()) {
        showDropMark(-1);
        return false;
    }
    const std::optional<QStringList> files = draggedFiles(drop->mimeData());
    // Only ever a copy for the other side: whether the files move is the slot's own option, and a
    // move answered here would have the source delete them.
    if (!files || !slotTakesDrop(index) || !(drop->possibleActions() & Qt::CopyAction)) {
        drop->ignore();
        showDropMark(-1);
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() != QEvent::Drop) {
        showDropMark(index);
        return true;
    }
    showDropMark(-1);
    // After the drop has ended: the other side waits for its answer, and the batch may take long.
    QMetaObject::invokeMethod(
        this, [this, index, names = *files] { runDroppedFiles(index, names); }, Qt::QueuedConnection);
    return true;
}

void Form1::runDroppedFiles(int index, const QStringList& fullNames)
{
    if (!slotTakesDrop(index))
        return;
    BatchRequest request = SlotBatch::requestFromFiles(*this, index, fullNames);
    BatchPlan plan = planBatch(request);
    // A drop runs as a click does: numbers settled and a batch that plainly cannot fit asks first.
    m_session->start(index, std::move(request), std::move(plan), BatchSession::Origin::Slot);
}
