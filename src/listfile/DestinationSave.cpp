/*
 * Asks before overwriting, then writes every slot's destination to the list file. It reports a
 * failed write before slots it could not store, and either one before plain success.
 */
#include "DestinationSave.h"

#include "HostServices.h"
#include "ListFileFormat.h"
#include "SlotAccess.h"
#include "WorkValue.h"

SaveOutcome saveDestinations(Workspace& ws, const SlotAccess& slots, HostServices& host,
                             const ListFileTexts& texts, const LoadedSlots* loaded)
{
    const int answer = host.messageBox(texts.overwriteQuestion, MsgBox::OkCancel, texts.title);
    // Stored before the check, so X holds the answer even when it is Cancel.
    ws.X = WorkValue::int16(static_cast<qint16>(answer));
    if (answer == MsgBox::Cancel)
        return SaveOutcome::Cancelled;

    QStringList destinations;
    for (int i = 0; i < SlotCount; ++i)
        destinations.push_back(slots.copyPath(i));
    const QString fileName = ws.IniFile.toText();
    // The file is written only when the host's preparation succeeded; otherwise its failure is the
    // one reported.
    ListFile::Written written{host.prepareListFile(fileName), {}};
    if (written.result.ok())
        written = ListFile::writeDestinations(fileName, destinations, loaded);
    if (!written.result.ok()) {
        host.messageBox(texts.saveFailed(fileName, written.result), MsgBox::OkOnly, texts.title);
        return SaveOutcome::Failed;
    }
    if (!written.notStored.isEmpty()) {
        host.messageBox(texts.notStored(fileName, written.notStored), MsgBox::OkOnly, texts.title);
        return SaveOutcome::PartlySaved;
    }
    return SaveOutcome::Saved;
}
