#pragma once

#include "LoadedSlots.h"
#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class HostServices;
class SlotAccess;
struct Workspace;

// What the save and the exit check say to the user. The windows make the texts; these units only
// decide when each is shown.
struct ListFileTexts
{
    QString title;             // of every message box
    QString overwriteQuestion; // the save's confirmation, OK and Cancel
    QString changedQuestion;   // the exit check's question, Yes and No
    // The message shown when the save of the file fileName fails.
    std::function<QString(const QString& fileName, const Result& failure)> saveFailed;
};

namespace ListFile {
// The line that brings a destination back unchanged through the field read. Most destinations are
// written as they are; one that the field read would split or trim (a comma, a line break, blanks at
// either end) or that begins with a double quote is written as one quoted field. Returns false when no
// line can do it, as the field read has no escape for a double quote inside a quoted field: that
// destination is written as it is (line breaks as blanks), and the next load reads it the way the field
// read reads such a line.
bool lineFor(const QString& destination, QString& line);

// The bytes of the line for one slot: the line the load found, when the slot still holds what the load
// put there from that whole line; otherwise the line lineFor gives, in the file's character set.
QByteArray lineBytesFor(const QString& destination, const LoadedSlot* loaded);

// Puts the 16 destinations, slot 0 first, in place of the file named fileName: exactly 16 lines, each
// ended by CR LF. The file is replaced in one step, so on failure the former file stays as it was.
Result writeDestinations(const QString& fileName, const QStringList& destinations);
// The same for lines already made, each written as it is and ended by CR LF.
Result writeLines(const QString& fileName, const QList<QByteArray>& lines);
} // namespace ListFile

enum class SaveOutcome
{
    Cancelled, // the confirmation was answered Cancel; the file was not touched
    Saved,
    Failed // the user has been told; the former file is intact
};

// The save behind the Save button and its menu item: asks for confirmation (the answer goes to X),
// then writes the 16 destination texts to the file named by IniFile. With loaded, a slot left as the
// load put it keeps its line byte for byte.
SaveOutcome saveDestinations(Workspace& ws, const SlotAccess& slots, HostServices& host,
                             const ListFileTexts& texts, const LoadedSlots* loaded = nullptr);
