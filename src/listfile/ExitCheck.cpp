#include "ExitCheck.h"

#include "AppInfo.h"
#include "DestinationSave.h"
#include "HostServices.h"
#include "SlotAccess.h"
#include "TextFile.h"
#include "WorkValue.h"

QStringList ListFile::readFields(const QString& fileName)
{
    QStringList fields;
    TextFileReader file;
    file.open(fileName); // a missing file makes every read below fail
    for (int i = 0; i < SlotCount; ++i) {
        QString field;
        file.readField(field); // a failed read leaves it empty
        fields.push_back(field);
    }
    file.close();
    return fields;
}

ExitOutcome runExitCheck(Workspace& ws, const SlotAccess& slots, HostServices& host)
{
    // A missing or short file is compared as empty fields, so slots set up before the first save
    // are not dropped without a question.
    const QStringList fields = ListFile::readFields(ws.IniFile.toText());
    for (int i = 0; i < SlotCount; ++i) {
        if (fields[i] != slots.copyPath(i))
            ws.ChangeFrag = WorkValue::int16(1);
    }

    if (ws.ChangeFrag == 1) {
        const int answer = host.messageBox(ListFile::changedQuestion(), MsgBox::YesNo, AppInfo::title());
        ws.X = WorkValue::int16(static_cast<qint16>(answer));
        if (answer == MsgBox::Yes) {
            switch (saveDestinations(ws, slots, host)) {
            case SaveOutcome::Cancelled:
                return ExitOutcome::SaveCancelled;
            case SaveOutcome::Failed:
                return ExitOutcome::SaveFailed;
            case SaveOutcome::Saved:
                break;
            }
        }
    }
    host.programEnd();
    return ExitOutcome::Ended;
}
