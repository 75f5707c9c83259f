#pragma once

#include "Trash.h"

#include <QString>

// Points the home Trash at a folder of the test's own while it lives, then back where it was: the
// files a test sends to the Trash never reach the user's.
class TrashHomeScope
{
public:
    explicit TrashHomeScope(const QString& folder) : m_before(trashDataHome()) { setTrashDataHome(folder); }
    ~TrashHomeScope() { setTrashDataHome(m_before); }
    TrashHomeScope(const TrashHomeScope&) = delete;
    TrashHomeScope& operator=(const TrashHomeScope&) = delete;

private:
    QString m_before;
};
