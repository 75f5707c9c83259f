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
    return text.contains(u',') || text.contains(u'\n') || text.contains(u'\r') || isBlank(text.front()) ||
           isBlank(text.back()) || text.front() == u'"';
}
} // namespace

bool ListFile::lineFor(const QString& destination, QString& line)
{
    if (!needsQuotes(destination)) {
        line = destination;
        return true;
    }
    if (destination.contains(u'"')) {
        // As it is; only a line break may not stay, or it would move every later slot to another line.
        line = destination;
        line.replace(u'\r', u' ').replace(u'\n', u' ');
        return false;
    }
    line = u'"' + destination + u'"';
    return true;
}

QByteArray ListFile::lineBytesFor(const QString& destination, const LoadedSlot* loaded)
{
    // A slot still as the load left it keeps its line's own bytes: they may be in another character set,
    // which the text shown cannot give back.
    if (loaded && loaded->wasLine && destination == loaded->text)
        return loaded->line;
    QString line;
    lineFor(destination, line);
    return line.toLocal8Bit();
}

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
