/*
 * Creates the slot rows on the client area over one shared, hidden drop mark, and installs a
 * filter on the client that sends drags falling between a row's parts to the row whose band holds
 * the point. The SlotAccess methods read and write the rows' edits and start button. Each write
 * first checks that it runs on the row's thread; any write that does not is counted in a
 * process-wide counter, which slotWritesOffThread reports, and is logged.
 */
#include "WindowSlots.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <atomic>

namespace {
// Atomic because the writes it counts come from threads other than the window's.
std::atomic<int> offThreadSlotWrites{0};

// Between the parts of a row the window itself takes the drop for that row.
class GapDrops : public QObject
{
public:
    GapDrops(const std::array<std::unique_ptr<SlotRow>, SlotCount>& rows, QWidget* dropMark)
        : m_rows(rows), m_dropMark(dropMark)
    {
    }

protected:
    // Enter, move and drop events go to the first row whose band contains the point; such events
    // outside every band, and each DragLeave, go to dragOutsideRows with the drop mark; all other
    // events pass to the base filter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            // The cast holds for all three types, since QDragEnterEvent and QDragMoveEvent derive
            // from QDropEvent.
            const QPoint at = static_cast<QDropEvent*>(event)->position().toPoint();
            for (const std::unique_ptr<SlotRow>& row : m_rows) {
                if (SlotRow::band(row->index()).contains(at))
                    return row->dragEvent(event);
            }
        } else if (type != QEvent::DragLeave) {
            return QObject::eventFilter(watched, event);
        }
        return SlotRow::dragOutsideRows(event, m_dropMark);
    }

private:
    // A reference to WindowSlots' array; m_gaps is declared after m_rows, so the filter is
    // destroyed before the rows.
    const std::array<std::unique_ptr<SlotRow>, SlotCount>& m_rows;
    QWidget* m_dropMark;
};
} // namespace

WindowSlots::WindowSlots() = default;
WindowSlots::~WindowSlots() = default;

void WindowSlots::buildRows(SlotRowWindow window)
{
    QWidget* client = window.client;
    // Made before the rows, so that it lies under their parts.
    auto* dropMark = new QWidget(client);
    dropMark->setObjectName(QStringLiteral("SlotDropMark"));
    dropMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropMark->setAutoFillBackground(true);
    dropMark->setBackgroundRole(QPalette::Highlight);
    dropMark->hide();

    // The window description is a copy, so the mark set here reaches every row's constructor
    // without changing the caller's.
    window.dropMark = dropMark;
    for (int i = 0; i < SlotCount; ++i)
        m_rows[i] = std::make_unique<SlotRow>(window, i);
    // Built after the rows, since it looks them up by band; setAcceptDrops lets the client receive
    // drag events at all.
    m_gaps = std::make_unique<GapDrops>(m_rows, dropMark);
    client->setAcceptDrops(true);
    client->installEventFilter(m_gaps.get());
}

int WindowSlots::slotWritesOffThread()
{
    return offThreadSlotWrites.load();
}

void WindowSlots::checkSlotWriteThread(int index) const
{
    // Widgets belong to the window's thread; a batch's worker must hand its news over instead.
    if (QThread::currentThread() != slotRow(index).thread()) {
        ++offThreadSlotWrites;
        qCritical("A slot was written from a thread that is not the window's");
    }
}

QString WindowSlots::copyPath(int index) const
{
    return CopyPath[index]->text();
}
void WindowSlots::setCopyPath(int index, const QString& text)
{
    checkSlotWriteThread(index);
    CopyPath[index]->setText(text);
}
QString WindowSlots::fileName(int index) const
{
    return File_Name[index]->text();
}
void WindowSlots::setFileName(int index, const QString& text)
{
    checkSlotWriteThread(index);
    File_Name[index]->setText(text);
}
QString WindowSlots::fileNo(int index) const
{
    return File_No[index]->text();
}
void WindowSlots::setFileNo(int index, const QString& text)
{
    checkSlotWriteThread(index);
    File_No[index]->setText(text);
}
void WindowSlots::setStartRenUsable(int index, bool usable)
{
    checkSlotWriteThread(index);
    slotRow(index).setUsable(usable);
}
std::optional<QSet<QString>> WindowSlots::namesWhenNumbered(int index) const
{
    // Returns a copy of the row's set, or no value when none is stored.
    return slotRow(index).namesWhenNumbered;
}
void WindowSlots::setNamesWhenNumbered(int index, std::optional<QSet<QString>> names)
{
    slotRow(index).namesWhenNumbered = std::move(names);
}
