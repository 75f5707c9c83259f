#include "TextFile.h"

#include <QFileInfo>

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmedBlanks(const QByteArray& bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.mid(begin, end - begin);
}
} // namespace

bool TextFileReader::open(const QString& path)
{
    close();
    // Only regular files: a folder cannot be read and a pipe or device could block forever.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    m_file.setFileName(path);
    return m_file.open(QIODevice::ReadOnly);
}

void TextFileReader::close()
{
    m_file.close();
    m_line.clear();
    m_lineEnd.clear();
    m_pos = 0;
    m_inLine = false;
    m_lineTooLong = false;
    m_fieldWasLine = false;
}

bool TextFileReader::fetchLine()
{
    if (!m_file.isOpen() || m_file.atEnd())
        return false;
    // Room for the longest line kept, its CR LF and one byte more to tell that it is longer.
    m_line = m_file.readLine(MaxLineBytes + 3);
    if (m_line.isEmpty() && m_file.error() != QFileDevice::NoError)
        return false;
    m_lineEnd.clear();
    m_pos = 0;
    m_lineTooLong = false;
    if (!m_line.endsWith('\n') && !m_file.atEnd()) {
        // Skip to the line's end in pieces, keeping nothing.
        QByteArray rest;
        do {
            rest = m_file.readLine(64 * 1024);
        } while (!rest.isEmpty() && !rest.endsWith('\n'));
        m_lineTooLong = true;
    }
    if (m_line.endsWith('\n')) {
        m_line.chop(1);
        m_lineEnd = "\n";
        if (m_line.endsWith('\r')) {
            m_line.chop(1);
            m_lineEnd = "\r\n";
        }
    }
    if (m_line.size() > MaxLineBytes)
        m_lineTooLong = true;
    if (m_lineTooLong) {
        m_line.clear();
        m_lineEnd.clear();
    }
    return true;
}

bool TextFileReader::readField(QString& target)
{
    const bool freshLine = !m_inLine;
    if (freshLine && !fetchLine())
        return false;
    m_inLine = false;
    m_fieldWasLine = false;

    if (m_lineTooLong) {
        target.clear();
        return true;
    }
    qsizetype pos = m_pos;
    while (pos < m_line.size() && isBlank(m_line[pos]))
        ++pos;

    QByteArray field;
    bool tooLong = false;
    bool overLines = false;
    if (pos < m_line.size() && m_line[pos] == '"') {
        ++pos;
        // The quoted text may run over line ends; an unclosed quote runs to the end of the file.
        for (;;) {
            const qsizetype quote = m_line.indexOf('"', pos);
            if (quote >= 0) {
                field += m_line.mid(pos, quote - pos);
                pos = quote + 1;
                break;
            }
            field += m_line.mid(pos);
            const QByteArray lineEnd = m_lineEnd;
            field += lineEnd;
            if (field.size() > MaxFieldBytes) {
                // No destination is this long: end it here rather than look for its quote through
                // what may be a huge file.
                tooLong = true;
                pos = m_line.size();
                break;
            }
            overLines = true;
            if (!fetchLine()) {
                pos = m_line.size();
                break;
            }
            if (m_lineTooLong) {
                tooLong = true;
                break;
            }
            pos = 0;
        }
        // Whatever stands between the closing quote and the next comma is dropped.
        const qsizetype comma = m_line.indexOf(',', pos);
        if (comma >= 0) {
            m_pos = comma + 1;
            m_inLine = true;
        }
    } else {
        const qsizetype comma = m_line.indexOf(',', pos);
        if (comma >= 0) {
            field = trimmedBlanks(m_line.mid(pos, comma - pos));
            m_pos = comma + 1;
            m_inLine = true;
        } else {
            field = trimmedBlanks(m_line.mid(pos));
        }
    }
    const bool damaged = tooLong || field.size() > MaxFieldBytes;
    if (damaged)
        field.clear();
    m_fieldWasLine = freshLine && !m_inLine && !overLines && !damaged;
    target = QString::fromLocal8Bit(field);
    return true;
}

bool TextFileReader::readLine(QString& target)
{
    m_fieldWasLine = false;
    if (m_inLine) {
        m_inLine = false;
        target = QString::fromLocal8Bit(m_line.mid(m_pos));
        return true;
    }
    if (!fetchLine())
        return false;
    target = QString::fromLocal8Bit(m_line); // empty for a line that was too long
    return true;
}

bool TextFileReader::atEnd() const
{
    return !m_inLine && (!m_file.isOpen() || m_file.atEnd());
}
