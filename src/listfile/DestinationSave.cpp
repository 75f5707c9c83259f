#include "DestinationSave.h"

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

Result ListFile::writeDestinations(const QString& fileName, const QStringList& destinations)
{
    QList<QByteArray> lines;
    for (const QString& destination : destinations)
        lines.push_back(lineBytesFor(destination, nullptr));
    return writeLines(fileName, lines);
}

Result ListFile::writeLines(const QString& fileName, const QList<QByteArray>& lines)
{
    TextFileWriter file;
    if (Result opened = file.open(fileName); !opened)
        return opened;
    for (const QByteArray& line : lines) {
        if (!file.writeLine(line))
            break; // commit reports the write error
    }
    return file.commit();
}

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
