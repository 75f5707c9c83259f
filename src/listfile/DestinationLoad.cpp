#include "DestinationLoad.h"

#include "FolderBrowser.h"
#include "ListFileFormat.h"
#include "Paths.h"
#include "SequenceInference.h"
#include "SlotAccess.h"
#include "WorkValue.h"

void loadDestinations(LoadTarget& t)
{
    t.ws.ChangeFrag = WorkValue::int16(0);

    t.ws.IniFile = Paths::inFolder(t.listFileFolder, ListFile::fileName());
    ListFile::FieldReader file;
    file.open(t.ws.IniFile.toText()); // a missing file makes every field read below fail

    // A failed read keeps the last field read: slots past a short file repeat it.
    QString readValue;
    for (int i = 0; i < SlotCount; ++i) {
        t.ws.PathFrag = WorkValue::int16(0);
        const std::optional<QString> field = file.readField();
        const bool hadField = field.has_value();
        if (hadField)
            readValue = *field;
        else
            t.ws.PathFrag = WorkValue::int16(1);
        const bool wasLine = hadField && file.lastFieldWasLine();
        const QByteArray line = wasLine ? file.lastFieldLine() : QByteArray();
        t.slots.setCopyPath(i, readValue);
        if (!t.browser.setDirPath(readValue))
            t.ws.PathFrag = WorkValue::int16(1);
        if (!readValue.isEmpty()) {
            Ref(t.slots, t.browser, i);
        } else {
            t.slots.setCopyPath(i, QString());
            t.slots.setFileName(i, QString());
            t.slots.setFileNo(i, QString());
            t.ws.PathFrag = WorkValue::int16(1);
        }
        if (t.ws.PathFrag == 1) {
            t.slots.setStartRenCaption(i, SlotText::disabled());
            t.slots.setStartRenEnabled(i, false);
            t.slots.setFileName(i, QString());
            t.slots.setFileNo(i, t.slots.copyPath(i).isEmpty() ? QString() : QStringLiteral("1"));
            t.slots.setNamesWhenNumbered(i, std::nullopt);
        } else {
            t.slots.setStartRenCaption(i, SlotText::usable());
            t.slots.setStartRenEnabled(i, true);
        }
        if (t.loaded)
            (*t.loaded)[i] = LoadedSlot{t.slots.copyPath(i), hadField, wasLine, line};
    }
    file.close();

    t.browser.setDrive(t.programFolder);
    t.browser.setDirPath(t.programFolder);
    t.browser.setFilePath(t.programFolder);
}
