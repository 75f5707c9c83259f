#pragma once

#include <QByteArray>
#include <QString>

// Names as the file system holds them (bytes) and as the program shows and joins them (text).
// Every name handed to a system call, and every name read from a folder, goes through these two.
namespace NativeName {
QByteArray encode(const QString& name);
QString decode(const QByteArray& bytes);
} // namespace NativeName
