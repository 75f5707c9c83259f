#pragma once

#include <QDir>
#include <QString>

namespace Paths {
// The platform's own separator, used where folder texts are joined ('/' here, '\' on Windows).
inline QString separator()
{
    return QString(QDir::separator());
}

// A folder text with one separator appended, always: the root gives two of them.
inline QString withSeparator(const QString& folder)
{
    return folder + separator();
}

// Joins a folder and a file name the way the list file and the manual are found.
inline QString inFolder(const QString& folder, const QString& name)
{
    return folder + separator() + name;
}
} // namespace Paths
