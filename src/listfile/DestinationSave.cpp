#include "DestinationSave.h"

#include "HostServices.h"
#include "ListFileFormat.h"
#include "SlotAccess.h"
#include "WorkValue.h"

SaveOutcome saveDestinations(Workspace& ws, const SlotAccess& slots, HostServices& host,
                             const ListFileTexts& texts, const LoadedSlots* loaded)
{
    const int answer = host.messageBox(texts.overwriteQuestion, MsgBox::OkCancel, texts.title);
    ws.X = WorkValue::int16(static_cast<qint16>(answer));
    if (answer == MsgBox::Cancel)
        return SaveOutcome::Cancelled;

    QList<QByteArray> lines;
    for (int i = 0; i < SlotCount; ++i)
        lines.push_back(ListFile::lineBytesFor(slots.copyPath(i), loaded ? &(*loaded)[i] : nullptr));
    const QString fileName = ws.IniFile.toText();
    Result written = host.prepareListFile(fileName);
    if (written)
        written = ListFile::writeLines(fileName, lines);
    if (!written) {
        host.messageBox(texts.saveFailed(fileName, written), MsgBox::OkOnly, texts.title);
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}
