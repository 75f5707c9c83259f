#pragma once

#include "LoadedSlots.h"
#include "ProgramPlaces.h"
#include "Result.h"
#include "TextFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The list file: one destination a line, in the locale's narrow character set, read as comma-separated
// fields and written so that each destination comes back as one field.
namespace ListFile {
inline QString fileName()
{
    return ProgramPlaces::listFileName();
}

// A field longer than any path can be (PATH_MAX) is damage, not a destination: it reads as the empty text.
constexpr qsizetype MaxFieldBytes = 4096;
// The longest line that can hold such a field with its quotes.
constexpr qsizetype MaxLineBytes = MaxFieldBytes + 2;

// Reads the fields of a list file. A field is separated by commas; the blanks around it (spaces, tabs)
// are dropped; one that begins with a double quote runs to the next double quote, also across lines,
// quotes dropped, and whatever follows the closing quote up to the next comma is dropped too; an empty
// line is one empty field.
//
// Damage stays local and bounded: a line longer than MaxLineBytes is read past without being kept, as one
// empty field; it also ends a quoted field that runs into it. A quoted field that runs past MaxFieldBytes
// over several lines ends at the end of the line where it did, and reads empty. So a huge or binary file
// is read in bounded memory and time, and the lines after the damage still give their fields.
class FieldReader
{
public:
    // Fails when the file does not exist, is not a regular file or cannot be read.
    Result open(const QString& path) { return m_file.open(path); }
    void close();

    // The next field; nothing past the last line.
    std::optional<QString> readField();
    // Whether the last field read was the whole of its line (not one of several fields on it, not running
    // over a line end, not cut as damage), and that line's bytes without the line end. Writing those
    // bytes back as a line gives the same field, whatever the character set makes of them.
    bool lastFieldWasLine() const { return m_fieldWasLine; }
    QByteArray lastFieldLine() const { return m_fieldWasLine ? m_line : QByteArray(); }

    // True when nothing is left to read.
    bool atEnd() const { return !m_inLine && m_file.atEnd(); }

private:
    bool fetchLine();

    TextFileReader m_file;
    QByteArray m_line;    // empty for a line too long to keep
    QByteArray m_lineEnd; // "\r\n", "\n" or empty for a last line without one
    qsizetype m_pos = 0;
    bool m_inLine = false;      // a comma left more fields on the current line
    bool m_lineTooLong = false; // the current line was longer than MaxLineBytes and was not kept
    bool m_fieldWasLine = false;
};

// The first 16 fields of the file. A field that cannot be read, because the file is missing,
// unreadable or short, counts as the empty text; fieldsRead, when given, receives how many were read.
QStringList readFields(const QString& fileName, int* fieldsRead = nullptr);

// The line that brings a destination back unchanged through the field read. Most destinations are
// written as they are; one that the field read would split or trim (a comma, a line break, blanks at
// either end) or that begins with a double quote is written as one quoted field. When no line can do
// it, as the field read has no escape for a double quote inside a quoted field, the destination is
// written as it is (line breaks as blanks), and the next load reads it the way the field read reads
// such a line.
QString lineFor(const QString& destination);

// The bytes of the line for one slot: the line the load found, when the slot still holds what the load
// put there from that whole line; otherwise the line lineFor gives, in the file's character set.
QByteArray lineBytesFor(const QString& destination, const LoadedSlot* loaded);

// Puts the 16 destinations, slot 0 first, in place of the file named fileName: exactly 16 lines, each
// ended by CR LF. The file is replaced in one step, so on failure the former file stays as it was.
Result writeDestinations(const QString& fileName, const QStringList& destinations);
// The same for lines already made, each written as it is and ended by CR LF.
Result writeLines(const QString& fileName, const QList<QByteArray>& lines);
} // namespace ListFile
