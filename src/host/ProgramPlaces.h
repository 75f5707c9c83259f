#pragma once

#include "Result.h"

#include <QString>

// Where the list file and the manual live. A portable copy keeps both next to the program; a copy
// installed under a system prefix cannot write there, so it keeps the list file in the user's
// configuration folder and reads the manual from its installed data folder.
namespace ProgramPlaces {
// The names of the list file and of the manual.
QString listFileName();
QString manualFileName();

// The reverse-DNS name of the program: desktop entry, icons and metainfo all carry it.
QString applicationId();

struct Places
{
    QString listFileFolder; // holds mavelor.ini; no trailing separator
    QString manualFolder;   // holds readme.txt; no trailing separator
    bool installed = false; // the list file lives in the configuration folder
};

// The installed data folder that belongs to a program folder, when the program runs from
// <prefix>/bin and <prefix>/share/mavelor holds the manual; empty otherwise.
QString installedDataFolder(const QString& programFolder);

// The user's configuration folder for this program (QStandardPaths::AppConfigLocation), which may not
// exist yet.
QString configFolder();

// Decides for a program folder (without a trailing separator). mavelor.ini next to the program always
// wins, so an installed copy can still be used portably; configFolder is the user's configuration
// folder for this program, used only for an installed copy.
Places decide(const QString& programFolder, const QString& configFolder);

// Called before the list file fileName is written: when it belongs in configFolder, makes that folder
// (with its parents) so the first save can create the file. Any other folder is left as it is, and the
// write reports a missing one. Fails, with the system's reason, when the folder cannot be made.
Result prepareListFile(const QString& fileName, const QString& configFolder);
} // namespace ProgramPlaces
