#pragma once

#include "FileTypes.h"

#include <QString>

// The data folder the home Trash lies in (<folder>/Trash, as the freedesktop.org Trash standard puts
// it in $XDG_DATA_HOME). Given once as the program starts, from the standard place; tests give their
// own. Empty, as until it is given: no home Trash, every file goes to the Trash of its own mount.
void setTrashDataHome(const QString& folder);
QString trashDataHome();

// Moves a file (or a link, as itself) to the desktop Trash: the home trash for the mount the home
// trash is on, else the trash at the top of the file's own mount (a folder bind-mounted elsewhere
// is a mount of its own); a trash a rename cannot reach hands over to the next. Only by a rename,
// never a copy; a folder is refused. On success `trashed` holds where the file and its info entry
// lie and what both were on arrival. Fails TrashUnavailable when no trash folder passes the checks,
// and NotTrashed (with the errno) when the system refuses: the file then stays where it was.
FileResult moveToTrash(const QString& path);

// Whether moveToTrash failed only because nothing lay at the path any more (deleted meanwhile, by
// another computer on a share, say): no obstacle to claiming the name.
bool alreadyGone(const Result& result);
