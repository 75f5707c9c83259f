#pragma once

#include "FileTypes.h"

#include <QString>

// Puts a file this program put in the desktop Trash back under name (where it came from). Only
// that very file: when the Trash was emptied or another file lies there now, nothing moves and the
// result fails NotInTrash. The name is claimed without replacing: when something has it by now,
// nothing moves and the result fails with EEXIST. On success the file's info entry goes too, so
// that the Trash no longer lists it, and `written` stamps the file under its name again.
FileResult restoreFromTrash(const TrashEntry& entry, const QString& name);

// Whether the Trash still holds that very file, to come back under name: the check the restore
// makes first, for a caller that must know before it takes anything else away.
Result checkInTrash(const TrashEntry& entry, const QString& name);
