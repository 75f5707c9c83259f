#pragma once

#include "LoadedSlots.h"

#include <QString>
#include <QStringList>

class FolderBrowser;
class SlotAccess;
struct Workspace;

// Everything the load touches of the main window.
struct LoadTarget
{
    Workspace& ws;
    SlotAccess& slots;
    FolderBrowser& browser;
    QString programFolder;
    QString listFileFolder; // where mavelor.ini lives: the program folder, or elsewhere for an installed copy
    // Filled with what the load left in each slot, when given.
    LoadedSlots* loaded = nullptr;
    // How long a slot's folder may take to answer before its slot is disabled.
    int folderLimitMs = 5000;
    // Filled with the folders that gave no answer in time, when given.
    QStringList* noAnswer = nullptr;
};

// Reads mavelor.ini into the 16 slots, infers each slot's series from its folder, marks every
// slot usable or disabled, and turns the browser to the program folder. Never stops on a failure:
// a failing step disables the slot being loaded and the load goes on.
void loadDestinations(LoadTarget& target);
