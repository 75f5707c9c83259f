#pragma once

#include <QByteArray>
#include <QString>

// Names as the file system holds them (bytes) and as the program shows and joins them (text).
// Every name handed to a system call, and every name read from a folder, goes through these two.
//
// Names are UTF-8, but a name from an old archive or a network share may hold bytes that are not
// (Latin-1 and the like). Such a byte becomes a lone surrogate U+DC80..U+DCFF in the text and the
// same byte again on the way back, so encode(decode(bytes)) == bytes for every name: the file is
// opened, copied and renamed by its exact bytes, and an extension taken from the text keeps them.
namespace NativeName {
QByteArray encode(const QString& name);
QString decode(const QByteArray& bytes);
// The text to show for a name: each byte that is not UTF-8 shown as the Latin-1 letter it would be.
QString display(const QString& name);
} // namespace NativeName
