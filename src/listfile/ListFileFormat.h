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
    Result open(const QString& path);
    // Reads bytes held in memory the way it reads a file holding them.
    void openBytes(const QByteArray& bytes);
    void close();

    // The next field; nothing past the last line.
    std::optional<QString> readField();
    // Whether the last field read was the whole of its line (not one of several fields on it, not running
    // over a line end, not cut as damage), and that line's bytes without the line end. Writing those
    // bytes back as a line gives the same field, whatever the character set makes of them.
    bool lastFieldWasLine() const { return m_fieldWasLine; }
    QByteArray lastFieldLine() const { return m_fieldWasLine ? m_line : QByteArray(); }

    // True when nothing is left to read.
    bool atEnd() const { return !m_inLine && (m_inMemory ? m_lines.isEmpty() : m_file.atEnd()); }

private:
    struct FieldRead
    {
        QByteArray field;
        bool tooLong = false;   // cut as damage
        bool overLines = false; // a quoted field that ran over a line end
    };
    bool fetchLine();
    // From just after the opening quote, or from the field's first byte; both leave the line's position
    // after the field's comma.
    FieldRead readQuoted(qsizetype pos);
    QByteArray readBare(qsizetype pos);

    TextFileReader m_file;
    bool m_inMemory = false;
    QList<TextLine> m_lines; // what is left of the bytes read from memory
    QByteArray m_line;       // empty for a line too long to keep
    QByteArray m_lineEnd;    // "\r\n", "\n" or empty for a last line without one
    qsizetype m_pos = 0;
    bool m_inLine = false;      // a comma left more fields on the current line
    bool m_lineTooLong = false; // the current line was longer than MaxLineBytes and was not kept
    bool m_fieldWasLine = false;
};

// The first 16 fields of the file. A field that cannot be read, because the file is missing,
// unreadable or short, counts as the empty text; fieldsRead, when given, receives how many were read.
QStringList readFields(const QString& fileName, int* fieldsRead = nullptr);

// Why a destination has no line of its own that the field read gives back as it is.
enum class Unstorable
{
    LineBreak,      // it would end its line and start another
    QuoteAndComma,  // a comma wants quotes, and the double quote inside them would end them early
    QuoteAndBlanks, // blanks at either end want quotes, and the double quote inside them would end them
    LeadingQuote,   // the field read takes the double quote it begins with for an opening quote
    CharacterSet,   // the file's character set has no bytes for one of its characters
    TooLong,        // longer than a field may be (MaxFieldBytes)
    Other,          // anything else the field read does not give back
};

// A slot whose destination was not written, and why. Its line kept what the file had for it.
struct NotStored
{
    int slot = 0;
    Unstorable reason = Unstorable::Other;
};

// The line that brings a destination back unchanged through the field read: the bytes of one line
// that, written with its line end, read back as exactly this destination and as the whole of the
// line, so the next line still starts the next slot. Most destinations are written as they are; one
// that the field read would split or trim (a comma, blanks at either end) is written as one quoted
// field. Nothing when no line does it: the field read has no escape for a double quote inside quotes,
// and a line break cannot be inside one line.
std::optional<QByteArray> lineFor(const QString& destination);
// Why lineFor has no line for a destination. Only meaningful when it has none.
Unstorable whyUnstorable(const QString& destination);

// The bytes of the line for one slot: the line the load found, when the slot still holds what the load
// put there from that whole line; otherwise the line lineFor gives. Nothing when neither has one.
std::optional<QByteArray> lineBytesFor(const QString& destination, const LoadedSlot* loaded);

// What a write of the 16 destinations did.
struct Written
{
    Result result;
    // The slots whose destination had no line, in ascending order; only when result is a success.
    QList<NotStored> notStored;
};

// Puts the 16 destinations, slot 0 first, in place of the file named fileName: exactly 16 lines, each
// ended by CR LF. The file is replaced in one step, so on failure the former file stays as it was.
// With loaded, a slot as the load left it keeps its line byte for byte. A destination that has no line
// is not written: its line keeps the bytes the file had at that place, or stays empty when the file had
// none there or one that is not a field on its own; the other slots are written all the same.
Written writeDestinations(const QString& fileName, const QStringList& destinations,
                          const LoadedSlots* loaded = nullptr);
// Lines already made, each written as it is and ended by CR LF, in place of the file named fileName.
Result writeLines(const QString& fileName, const QList<QByteArray>& lines);
} // namespace ListFile
