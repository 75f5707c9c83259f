#pragma once

#include "FileCopy.h"

#include <QString>

// Moves a file (or a link, as itself) to the desktop Trash: the home trash, or the trash of the file
// system it is on. On success `trashed` holds its path in the Trash.
FileResult moveToTrash(const QString& path);
