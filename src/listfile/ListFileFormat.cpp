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

bool blankAtAnEnd(const QString& text)
{
    return !text.isEmpty() && (isBlank(text.front().unicode()) || isBlank(text.back().unicode()));
}

// Whether the field read would give back something else than text from a line holding it as it is.
bool needsQuotes(const QString& text)
{
    return text.contains(u',') || blankAtAnEnd(text) || text.startsWith(u'"');
}

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// Whether line, written with its line end, reads back as exactly destination and as the whole of
// the line. The reader keeps a lone CR in its line, but other readers of the file end a line there.
bool readsBackAsLine(const QByteArray& line, const QString& destination)
{
    if (line.contains('\n') || line.contains('\r'))
        return false;
    ListFile::FieldReader reader;
    reader.openBytes(line + "\r\n");
    const std::optional<QString> field = reader.readField();
    return field && *field == destination && reader.lastFieldWasLine() && !reader.readField();
}
} // namespace

namespace ListFile {

Result FieldReader::open(const QString& path)
{
    close();
    return m_file.open(path);
}

void FieldReader::openBytes(const QByteArray& bytes)
{
    close();
    m_inMemory = true;
    // Lines as the file reader gives them: ended by LF or CR LF, cut past the longest line kept.
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        TextLine line;
        const qsizetype lf = bytes.indexOf('\n', pos);
        if (lf < 0) {
            line.bytes = bytes.mid(pos);
            pos = bytes.size();
        } else {
            line.bytes = bytes.mid(pos, lf - pos);
            line.end = "\n";
            if (line.bytes.endsWith('\r')) {
                line.bytes.chop(1);
                line.end = "\r\n";
            }
            pos = lf + 1;
        }
        if (line.bytes.size() > MaxLineBytes) {
            line.bytes.truncate(MaxLineBytes);
            line.end.clear();
            line.cut = true;
        }
        m_lines.push_back(line);
    }
}

void FieldReader::close()
{
    m_file.close();
    m_inMemory = false;
    m_lines.clear();
    m_line.clear();
    m_lineEnd.clear();
    m_pos = 0;
    m_inLine = false;
    m_lineTooLong = false;
    m_fieldWasLine = false;
}

bool FieldReader::fetchLine()
{
    std::optional<TextLine> line;
    if (!m_inMemory)
        line = m_file.readLine(MaxLineBytes);
    else if (!m_lines.isEmpty())
        line = m_lines.takeFirst();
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

    FieldRead read;
    if (pos < m_line.size() && m_line[pos] == '"')
        read = readQuoted(pos + 1);
    else
        read.field = readBare(pos);
    const bool damaged = read.tooLong || read.field.size() > MaxFieldBytes;
    if (damaged)
        read.field.clear();
    m_fieldWasLine = freshLine && !m_inLine && !read.overLines && !damaged;
    return QString::fromLocal8Bit(read.field);
}

FieldReader::FieldRead FieldReader::readQuoted(qsizetype pos)
{
    FieldRead read;
    // The quoted text may run over line ends; an unclosed quote runs to the end of the file.
    for (;;) {
        const qsizetype quote = m_line.indexOf('"', pos);
        if (quote >= 0) {
            read.field += m_line.mid(pos, quote - pos);
            pos = quote + 1;
            break;
        }
        read.field += m_line.mid(pos);
        read.field += m_lineEnd;
        if (read.field.size() > MaxFieldBytes) {
            // No destination is this long: end it here rather than look for its quote through what
            // may be a huge file.
            read.tooLong = true;
            pos = m_line.size();
            break;
        }
        read.overLines = true;
        if (!fetchLine()) {
            pos = m_line.size();
            break;
        }
        if (m_lineTooLong) {
            read.tooLong = true;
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
    return read;
}

QByteArray FieldReader::readBare(qsizetype pos)
{
    const qsizetype comma = m_line.indexOf(',', pos);
    if (comma < 0)
        return trimmedBlanks(m_line.mid(pos));
    m_pos = comma + 1;
    m_inLine = true;
    return trimmedBlanks(m_line.mid(pos, comma - pos));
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

std::optional<QByteArray> lineFor(const QString& destination)
{
    const QString text = needsQuotes(destination) ? u'"' + destination + u'"' : destination;
    const QByteArray line = text.toLocal8Bit();
    if (!readsBackAsLine(line, destination))
        return std::nullopt;
    return line;
}

Unstorable whyUnstorable(const QString& destination)
{
    if (hasLineBreak(destination))
        return Unstorable::LineBreak;
    const QByteArray bytes = destination.toLocal8Bit();
    if (QString::fromLocal8Bit(bytes) != destination)
        return Unstorable::CharacterSet;
    if (bytes.size() > MaxFieldBytes)
        return Unstorable::TooLong;
    if (destination.contains(u'"')) {
        if (destination.contains(u','))
            return Unstorable::QuoteAndComma;
        if (blankAtAnEnd(destination))
            return Unstorable::QuoteAndBlanks;
        if (destination.startsWith(u'"'))
            return Unstorable::LeadingQuote;
    }
    return Unstorable::Other;
}

std::optional<QByteArray> lineBytesFor(const QString& destination, const LoadedSlot* loaded)
{
    // A slot still as the load left it keeps its line's own bytes: they may be in another character set,
    // which the text shown cannot give back.
    if (loaded && loaded->wasLine && destination == loaded->text)
        return loaded->line;
    return lineFor(destination);
}

} // namespace ListFile

namespace {
// For each slot, the line at its place in the file named fileName, as its bytes. Empty where the file
// has no such line, and where the line is not one field on its own: kept, it would split or run into
// the lines after it, and every later slot would read another's line.
QList<QByteArray> formerLines(const QString& fileName)
{
    QList<QByteArray> lines(SlotCount);
    TextFileReader file;
    file.open(fileName); // a missing file makes every read below fail
    for (QByteArray& line : lines) {
        const std::optional<TextLine> read = file.readLine(ListFile::MaxLineBytes);
        if (!read)
            break;
        if (read->cut)
            continue;
        ListFile::FieldReader alone;
        alone.openBytes(read->bytes + "\r\n");
        if (alone.readField() && alone.lastFieldWasLine() && !alone.readField())
            line = read->bytes;
    }
    return lines;
}
} // namespace

ListFile::Written ListFile::writeDestinations(const QString& fileName, const QStringList& destinations,
                                              const LoadedSlots* loaded)
{
    Written written;
    QList<QByteArray> lines;
    std::optional<QList<QByteArray>> former; // read only when a slot needs it
    for (int i = 0; i < destinations.size(); ++i) {
        const LoadedSlot* slot = loaded && i < SlotCount ? &(*loaded)[i] : nullptr;
        std::optional<QByteArray> line = lineBytesFor(destinations[i], slot);
        if (!line) {
            if (!former)
                former = formerLines(fileName);
            line = i < former->size() ? former->at(i) : QByteArray();
            written.notStored.push_back({i, whyUnstorable(destinations[i])});
        }
        lines.push_back(*line);
    }
    written.result = writeLines(fileName, lines);
    if (!written.result.ok())
        written.notStored.clear();
    return written;
}

Result ListFile::writeLines(const QString& fileName, const QList<QByteArray>& lines)
{
    TextFileWriter file;
    if (Result opened = file.open(fileName); !opened.ok())
        return opened;
    for (const QByteArray& line : lines) {
        if (!file.writeLine(line).ok())
            break; // commit reports the write error and keeps the former file
    }
    return file.commit();
}
