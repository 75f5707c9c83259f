// The list file's field reader and the text reader under it, over arbitrary file contents: mavelor.ini and
// readme.txt come from the user's disk. The first byte chooses the reader and its bounds; the rest is the
// file. An even first byte reads fields; an odd one lines (bit 1 clear) or rows (bit 1 set), with bounds
// from the bits above.
#include "ListFileFormat.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
const QString& scratchFile()
{
    // One file rewritten per input: memory-backed when there is /dev/shm, a disk is 20 times slower.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/mavelor-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/mavelor-fuzz-XXXXXX"));
    static const QString path = dir.path() + QStringLiteral("/mavelor.ini");
    return path;
}

void check(bool ok)
{
    if (!ok)
        abort();
}

void readFields(qsizetype fileSize)
{
    ListFile::FieldReader reader;
    check(reader.open(scratchFile()).ok());
    // Every field read uses up at least one byte, but for the empty field after a last comma: more reads
    // than that means the reader stopped moving.
    qsizetype reads = 0;
    for (;;) {
        const bool endBefore = reader.atEnd();
        const std::optional<QString> field = reader.readField();
        if (!field) {
            check(endBefore); // nothing only at the end
            break;
        }
        check(!endBefore);
        // Bounded, whatever the file: no field longer than a path.
        check(field->size() <= ListFile::MaxFieldBytes);
        check(reader.lastFieldLine().size() <= ListFile::MaxLineBytes);
        check(reader.lastFieldWasLine() || reader.lastFieldLine().isEmpty());
        ++reads;
        check(reads <= fileSize + 1);
    }
    // Once at the end, reads keep giving nothing.
    check(reader.atEnd() && !reader.readField());
}

void readLines(unsigned bits, qsizetype fileSize)
{
    const qsizetype maxBytes = 1 + (bits & 63u);
    TextFileReader reader;
    check(reader.open(scratchFile()).ok());
    for (;;) {
        const bool endBefore = reader.atEnd();
        const qint64 before = reader.bytesRead();
        const std::optional<TextLine> line = reader.readLine(maxBytes);
        if (!line) {
            check(endBefore && reader.error().ok());
            break;
        }
        check(!endBefore);
        check(line->bytes.size() <= maxBytes);
        check(!line->cut || line->end.isEmpty());
        // A line ends at its line end or at the end of the file: all of it is read.
        check(reader.bytesRead() >= before + line->bytes.size() + line->end.size());
        check(!line->end.isEmpty() || line->cut || reader.atEnd());
    }
    check(reader.bytesRead() == fileSize);
    check(!reader.readLine(maxBytes));
}

void readRows(unsigned bits, qsizetype fileSize)
{
    const TextBounds bounds{1 + int(bits & 7u) * 3, 16 * qint64(1 + ((bits >> 3) & 7u)), 1 + (bits & 31u)};
    TextFileReader reader;
    check(reader.open(scratchFile()).ok());
    const TextRows text = reader.readRows(bounds);
    check(text.result.ok());
    check(text.rows.size() <= bounds.maxRows);
    for (const QString& row : text.rows)
        check(row.size() <= bounds.maxRowBytes);
    // Reading stops within one piece of the byte bound, whatever the file.
    check(reader.bytesRead() < bounds.maxBytes + bounds.maxRowBytes + 2);
    check(text.cut != reader.atEnd());
    check(text.cut || reader.bytesRead() == fileSize);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned choice = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    {
        QFile file(scratchFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 0;
    }
    if (!(choice & 1u))
        readFields(bytes.size());
    else if (!(choice & 2u))
        readLines(choice >> 2, bytes.size());
    else
        readRows(choice >> 2, bytes.size());
    return 0;
}
