#pragma once

#include "FileCopy.h"

#include <QString>

// Moves a file (or a link, as itself) to the desktop Trash: the home trash for the home's file
// system, else the trash at the top of the file system the file is on. Only by a rename, never a
// copy; a folder is refused. On success `trashed` holds where the file and its info entry lie and
// what both were on arrival. Fails TrashUnavailable when no trash folder passes the checks, and
// NotTrashed (with the errno) when the system refuses: the file then stays where it was.
FileResult moveToTrash(const QString& path);
