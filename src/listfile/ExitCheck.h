#pragma once

#include "LoadedSlots.h"

#include <QString>
#include <QStringList>

class HostServices;
class SlotAccess;
struct Workspace;

struct ListFileTexts;

enum class ExitOutcome
{
    Ended,         // program end has been asked for
    SaveCancelled, // Yes, then Cancel at the save's confirmation
    SaveFailed,    // Yes, then OK, and the file could not be written; the user has been told
    // Yes, then OK, and some slots could not be written, so ending would lose them; the user has been told
    SavePartial
};

// Compares the 16 destination texts with the file named by IniFile, case-sensitively; a difference
// sets ChangeFrag, which only the load clears. While ChangeFrag is 1 the user is asked whether to save.
// Ends the program unless the save it offered was cancelled, failed or left slots out.
// A slot that the file has no field for is compared with the empty text, so work set up before the
// first save is not dropped without a question; but when the last load found no field for it either
// (loaded, when given, tells), with what that load put into it, so a short file untouched asks nothing.
ExitOutcome runExitCheck(Workspace& ws, const SlotAccess& slots, HostServices& host,
                         const ListFileTexts& texts, const LoadedSlots* loaded = nullptr);
