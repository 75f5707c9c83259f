#pragma once

#include "ListFileFormat.h"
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
    // The message shown when the save of the file fileName wrote all but the slots in notStored.
    std::function<QString(const QString& fileName, const QList<ListFile::NotStored>& notStored)> notStored;
};

enum class SaveOutcome
{
    Cancelled, // the confirmation was answered Cancel; the file was not touched
    Saved,
    // Saved but for some slots, which have no line that reads back as they are; their lines are as the
    // former file had them, and the user has been told which and why.
    PartlySaved,
    Failed // the user has been told; the former file is intact
};

// The save behind the Save button and its menu item: asks for confirmation (the answer goes to X),
// then writes the 16 destination texts to the file named by IniFile. With loaded, a slot left as the
// load put it keeps its line byte for byte. A destination that no line brings back is not written, and
// the user is told (see ListFile::writeDestinations).
SaveOutcome saveDestinations(Workspace& ws, const SlotAccess& slots, HostServices& host,
                             const ListFileTexts& texts, const LoadedSlots* loaded = nullptr);
