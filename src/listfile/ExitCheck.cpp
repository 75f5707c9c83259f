/*
 * Decides whether the slots differ from the list file, offers a save when they do, and asks for
 * program end unless that save did not fully succeed.
 */
#include "ExitCheck.h"

#include "DestinationSave.h"
#include "HostServices.h"
#include "ListFileFormat.h"
#include "SlotAccess.h"
#include "WorkValue.h"

ExitOutcome runExitCheck(Workspace& ws, const SlotAccess& slots, HostServices& host,
                         const ListFileTexts& texts, const LoadedSlots* loaded)
{
    int fieldsRead = 0;
    const QStringList fields = ListFile::readFields(ws.IniFile.toText(), &fieldsRead);
    for (int i = 0; i < SlotCount; ++i) {
        // Past the fields the file has, readFields gives the empty text.
        QString expected = fields[i];
        // Only when the file ran short and the load found no field here either is the load's own
        // text expected instead.
        if (i >= fieldsRead && loaded && !(*loaded)[i].hadField)
            expected = (*loaded)[i].text;
        if (expected != slots.copyPath(i))
            ws.ChangeFrag = WorkValue::int16(1);
    }

    // Tested after the loop, so a ChangeFrag of 1 left over from earlier also asks, even when
    // nothing differs now.
    if (ws.ChangeFrag == 1) {
        const int answer = host.messageBox(texts.changedQuestion, MsgBox::YesNo, texts.title);
        ws.X = WorkValue::int16(static_cast<qint16>(answer));
        if (answer == MsgBox::Yes) {
            switch (saveDestinations(ws, slots, host, texts, loaded)) {
            case SaveOutcome::Cancelled:
                return ExitOutcome::SaveCancelled;
            case SaveOutcome::Failed:
                return ExitOutcome::SaveFailed;
            case SaveOutcome::PartlySaved:
                return ExitOutcome::SavePartial;
            case SaveOutcome::Saved:
                break;
            }
        }
    }
    // Reached on no change, on the answer No, or after a full save.
    host.programEnd();
    return ExitOutcome::Ended;
}
