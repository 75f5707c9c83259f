#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Reads a text file in the locale's narrow character set, by field or by line.
// Lines may end in CR LF or LF. A read that fails leaves its target untouched.
class TextFileReader
{
public:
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
    bool m_inLine = false; // a comma left more fields on the current line
};
