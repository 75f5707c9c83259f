#pragma once

#include "LoadedSlots.h"

#include <QByteArray>
#include <QList>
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

// Puts the 16 destinations, slot 0 first, in place of the file named fileName: exactly 16 lines, each
// ended by CR LF. The file is replaced in one step, so on failure the former file stays as it was and
// reason tells why.
bool writeDestinations(const QString& fileName, const QStringList& destinations, QString& reason);
// The same for lines already made, each written as it is and ended by CR LF.
bool writeLines(const QString& fileName, const QList<QByteArray>& lines, QString& reason);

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
// then writes the 16 destination texts to the file named by IniFile. With loaded, a slot left as the
// load put it keeps its line byte for byte.
SaveOutcome saveDestinations(Workspace& ws, const SlotAccess& slots, HostServices& host,
                             const LoadedSlots* loaded = nullptr);
