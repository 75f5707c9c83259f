#include "DestinationSave.h"

#include "AppInfo.h"
#include "HostServices.h"
#include "ListFileFormat.h"
#include "SlotAccess.h"
#include "TextFileWriter.h"
#include "WorkValue.h"

bool ListFile::writeDestinations(const QString& fileName, const QStringList& destinations, QString& reason)
{
    QList<QByteArray> lines;
    for (const QString& destination : destinations)
        lines.push_back(lineBytesFor(destination, nullptr));
    return writeLines(fileName, lines, reason);
}

bool ListFile::writeLines(const QString& fileName, const QList<QByteArray>& lines, QString& reason)
{
    TextFileWriter file;
    if (!file.open(fileName)) {
        reason = file.errorString();
        return false;
    }
    for (const QByteArray& line : lines) {
        if (!file.writeLine(line))
            break; // commit reports the write error
    }
    if (!file.commit()) {
        reason = file.errorString();
        return false;
    }
    return true;
}

QString ListFile::saveFailedText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("ファイルを保存できませんでした。元のファイルはそのままです。\n%1\n%2")
        .arg(fileName, reason);
}

SaveOutcome saveDestinations(Workspace& ws, const SlotAccess& slots, HostServices& host,
                             const LoadedSlots* loaded)
{
    const int answer = host.messageBox(ListFile::overwriteQuestion(), MsgBox::OkCancel, AppInfo::title());
    ws.X = WorkValue::int16(static_cast<qint16>(answer));
    if (answer == MsgBox::Cancel)
        return SaveOutcome::Cancelled;

    QList<QByteArray> lines;
    for (int i = 0; i < SlotCount; ++i)
        lines.push_back(ListFile::lineBytesFor(slots.copyPath(i), loaded ? &(*loaded)[i] : nullptr));
    const QString fileName = ws.IniFile.toText();
    QString reason;
    if (!host.prepareListFile(fileName, reason) || !ListFile::writeLines(fileName, lines, reason)) {
        host.messageBox(ListFile::saveFailedText(fileName, reason), MsgBox::OkOnly, AppInfo::title());
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}
