#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Reads a text file in the locale's narrow character set, by field or by line.
// Lines may end in CR LF or LF. A read that fails leaves its target untouched.
//
// A field longer than any path can be (PATH_MAX) is damage, not a destination: it reads as the empty
// text. A line too long to hold such a field with its quotes is read past without being kept, as one
// empty field (or empty line); it also ends a quoted field that runs into it. A quoted field that runs
// past the bound over several lines ends at the end of the line where it did. So a huge or binary file
// is read in bounded memory and time, and the lines after the damage still give their fields.
class TextFileReader
{
public:
    static constexpr qsizetype MaxFieldBytes = 4096;
    static constexpr qsizetype MaxLineBytes = MaxFieldBytes + 2;

    TextFileReader() = default;
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // Fails when the file does not exist, is not a regular file or cannot be read.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }

    // Next comma-separated field: surrounding blanks dropped; a field that begins with a double quote
    // runs to the next double quote (also across lines), quotes dropped; an empty line is one empty field.
    // Fails past the last line.
    bool readField(QString& target);
    // Whether the last field read was the whole of its line (not one of several fields on it, not running
    // over a line end, not cut as damage), and that line's bytes without the line end. Writing those
    // bytes back as a line gives the same field, whatever the character set makes of them.
    bool lastFieldWasLine() const { return m_fieldWasLine; }
    QByteArray lastFieldLine() const { return m_fieldWasLine ? m_line : QByteArray(); }

    // Next whole line without its line end. Fails past the last line.
    bool readLine(QString& target);

    // True when nothing is left to read.
    bool atEnd() const;

private:
    bool fetchLine();

    QFile m_file;
    QByteArray m_line;
    QByteArray m_lineEnd; // "\r\n", "\n" or empty for a last line without one
    qsizetype m_pos = 0;
    bool m_inLine = false;      // a comma left more fields on the current line
    bool m_lineTooLong = false; // the current line was longer than MaxLineBytes and was not kept
    bool m_fieldWasLine = false;
};
