#pragma once

#include "FileCopy.h"

#include <QString>

// Puts a file this program put in the desktop Trash back under name. The name is claimed without
// replacing: when something has it by now, nothing moves and the result fails with EEXIST. On
// success the file's .trashinfo goes too, so that the Trash no longer lists it, and `written` stamps
// the file under its name again.
FileResult restoreFromTrash(const TrashEntry& entry, const QString& name);
