#pragma once

#include "Result.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

// One line of a text file, without its line end.
struct TextLine
{
    QByteArray bytes; // at most the bound the line was read with: the beginning of a longer line
    QByteArray end;   // "\r\n" or "\n"; empty for a last line without one, and for a cut line
    bool cut = false; // the line was longer than the bound; the rest was read past, not kept

    // The line in the locale's narrow character set.
    QString text() const { return QString::fromLocal8Bit(bytes); }
};

// How much of a file is read for showing it.
struct TextBounds
{
    int maxRows = 0;
    qint64 maxBytes = 0;       // no row is begun once this much has been read, line ends included
    qsizetype maxRowBytes = 0; // a longer line gives its beginning as its row
};

// The rows read for showing a file.
struct TextRows
{
    QStringList rows; // one per line, without the line end, in the locale's narrow character set
    bool cut = false; // a bound stopped the reading before the end of the file
    Result result;    // a read failed: rows holds the lines before it
};

// Reads a regular file line by line. Lines end in LF or CR LF; a lone CR stays in its line. Memory and
// time stay bounded whatever the file holds: of a line longer than the caller's bound only the beginning
// is kept and the rest is read past in pieces, so a huge or binary file is harmless.
class TextFileReader
{
public:
    static constexpr qint64 NoLimit = std::numeric_limits<qint64>::max();

    TextFileReader() = default;
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // Fails (Fault::System with the errno) when the file does not exist, is not a regular file or cannot
    // be read.
    Result open(const QString& path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }

    // True when nothing is left to read.
    bool atEnd() const;
    // Bytes read since open, line ends and lines read past included.
    qint64 bytesRead() const { return m_bytesRead; }

    // The next line, keeping at most maxBytes of it. Reading past the rest of a longer line stops at its
    // end or once bytesRead() has reached readLimit. Nothing past the last line or when a read fails
    // (error() tells).
    std::optional<TextLine> readLine(qsizetype maxBytes, qint64 readLimit = NoLimit);
    // What the last failed read met; success while no read has failed.
    const Result& error() const { return m_error; }

    // The lines from here on as rows, within bounds.
    TextRows readRows(const TextBounds& bounds);

private:
    QFile m_file;
    QString m_path;
    QByteArray m_buffer;
    qint64 m_bytesRead = 0;
    Result m_error;
};
