#include "DestinationSave.h"

#include "AppInfo.h"
#include "HostServices.h"
#include "SlotAccess.h"
#include "TextFileWriter.h"
#include "WorkValue.h"

namespace {
// The field read drops spaces and tabs around a field.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool needsQuotes(const QString& text)
{
    if (text.isEmpty())
        return false;
    return text.contains(u',') || text.contains(u'\n') || isBlank(text.front()) || isBlank(text.back()) ||
           text.front() == u'"';
}
} // namespace

bool ListFile::lineFor(const QString& destination, QString& line)
{
    if (!needsQuotes(destination)) {
        line = destination;
        return true;
    }
    if (destination.contains(u'"'))
        return false;
    line = u'"' + destination + u'"';
    return true;
}

bool ListFile::writeDestinations(const QString& fileName, const QStringList& destinations, QString& reason)
{
    QStringList lines;
    for (int i = 0; i < destinations.size(); ++i) {
        QString line;
        if (!lineFor(destinations[i], line)) {
            reason =
                QStringLiteral("%1 番目のコピー先に含まれる「\"」はこのファイルに書けません。").arg(i + 1);
            return false;
        }
        lines.push_back(line);
    }

    TextFileWriter file;
    if (!file.open(fileName)) {
        reason = file.errorString();
        return false;
    }
    for (const QString& line : lines) {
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

SaveOutcome saveDestinations(Workspace& ws, const SlotAccess& slots, HostServices& host)
{
    const int answer = host.messageBox(ListFile::overwriteQuestion(), MsgBox::OkCancel, AppInfo::title());
    ws.X = WorkValue::int16(static_cast<qint16>(answer));
    if (answer == MsgBox::Cancel)
        return SaveOutcome::Cancelled;

    QStringList destinations;
    for (int i = 0; i < SlotCount; ++i)
        destinations.push_back(slots.copyPath(i));
    const QString fileName = ws.IniFile.toText();
    QString reason;
    if (!host.prepareListFile(fileName, reason) ||
        !ListFile::writeDestinations(fileName, destinations, reason)) {
        host.messageBox(ListFile::saveFailedText(fileName, reason), MsgBox::OkOnly, AppInfo::title());
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}
