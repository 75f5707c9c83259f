#include "ListFileFormat.h"

#include "SlotAccess.h"
#include "TextFileWriter.h"

namespace {
// The blanks the field read drops around a field, and so the ones the write must protect.
constexpr bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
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

// Whether the field read would give back something else than text from a line holding it as it is.
bool needsQuotes(const QString& text)
{
    if (text.isEmpty())
        return false;
    return text.contains(u',') || text.contains(u'\n') || text.contains(u'\r') ||
           isBlank(text.front().unicode()) || isBlank(text.back().unicode()) || text.front() == u'"';
}
} // namespace

namespace ListFile {

void FieldReader::close()
{
    m_file.close();
    m_line.clear();
    m_lineEnd.clear();
    m_pos = 0;
    m_inLine = false;
    m_lineTooLong = false;
    m_fieldWasLine = false;
}

bool FieldReader::fetchLine()
{
    const std::optional<TextLine> line = m_file.readLine(MaxLineBytes);
    if (!line)
        return false;
    m_pos = 0;
    m_lineTooLong = line->cut;
    m_line = m_lineTooLong ? QByteArray() : line->bytes;
    m_lineEnd = line->end;
    return true;
}

std::optional<QString> FieldReader::readField()
{
    const bool freshLine = !m_inLine;
    if (freshLine && !fetchLine())
        return std::nullopt;
    m_inLine = false;
    m_fieldWasLine = false;

    if (m_lineTooLong)
        return QString();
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
            field += m_lineEnd;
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
    return QString::fromLocal8Bit(field);
}

QStringList readFields(const QString& fileName, int* fieldsRead)
{
    QStringList fields;
    int read = 0;
    FieldReader file;
    file.open(fileName); // a missing file makes every read below fail
    for (int i = 0; i < SlotCount; ++i) {
        const std::optional<QString> field = file.readField();
        read += field ? 1 : 0;
        fields.push_back(field.value_or(QString()));
    }
    if (fieldsRead)
        *fieldsRead = read;
    return fields;
}

QString lineFor(const QString& destination)
{
    if (!needsQuotes(destination))
        return destination;
    if (destination.contains(u'"')) {
        // As it is; only a line break may not stay, or it would move every later slot to another line.
        QString line = destination;
        return line.replace(u'\r', u' ').replace(u'\n', u' ');
    }
    return u'"' + destination + u'"';
}

QByteArray lineBytesFor(const QString& destination, const LoadedSlot* loaded)
{
    // A slot still as the load left it keeps its line's own bytes: they may be in another character set,
    // which the text shown cannot give back.
    if (loaded && loaded->wasLine && destination == loaded->text)
        return loaded->line;
    return lineFor(destination).toLocal8Bit();
}

} // namespace ListFile

Result ListFile::writeDestinations(const QString& fileName, const QStringList& destinations)
{
    QList<QByteArray> lines;
    for (const QString& destination : destinations)
        lines.push_back(lineBytesFor(destination, nullptr));
    return writeLines(fileName, lines);
}

Result ListFile::writeLines(const QString& fileName, const QList<QByteArray>& lines)
{
    TextFileWriter file;
    if (Result opened = file.open(fileName); !opened)
        return opened;
    for (const QByteArray& line : lines) {
        if (!file.writeLine(line))
            break; // commit reports the write error
    }
    return file.commit();
}
