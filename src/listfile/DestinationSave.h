#pragma once

#include <QString>
#include <QStringList>

class HostServices;
class SlotAccess;
struct Workspace;

namespace ListFile {
// The save's confirmation, OK and Cancel.
inline QString overwriteQuestion()
{
    return QStringLiteral("ファイルを上書きします。");
}

// The line that brings a destination back unchanged through the field read. Most destinations are
// written as they are; one that the field read would split or trim (a comma, a line break, blanks at
// either end) or that begins with a double quote is written as one quoted field. Returns false when no
// line can do it: the field read has no escape for a double quote inside a quoted field.
bool lineFor(const QString& destination, QString& line);

// Puts the 16 destinations, slot 0 first, in place of the file named fileName: exactly 16 lines, each
// ended by CR LF. The file is replaced in one step, so on failure the former file stays as it was and
// reason tells why.
bool writeDestinations(const QString& fileName, const QStringList& destinations, QString& reason);

// The message shown when the save fails.
QString saveFailedText(const QString& fileName, const QString& reason);
} // namespace ListFile

enum class SaveOutcome
{
    Cancelled, // the confirmation was answered Cancel; the file was not touched
    Saved,
    Failed // the user has been told; the former file is intact
};

// The save behind the Save button and its menu item: asks for confirmation (the answer goes to X),
// then writes the 16 destination texts to the file named by IniFile.
SaveOutcome saveDestinations(Workspace& ws, const SlotAccess& slots, HostServices& host);
