// The field reader over arbitrary file contents: mavelor.ini and readme.txt come from the user's disk.
// The first byte chooses the order of field and line reads; the rest is the file.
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned pattern = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    {
        QFile file(scratchFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 0;
    }

    TextFileReader reader;
    check(reader.open(scratchFile()));
    // Every successful read uses up at least one byte, but for the empty field after a last comma:
    // more reads than that means the reader stopped moving.
    qsizetype reads = 0;
    for (unsigned step = 0;; ++step) {
        const bool wantLine = (pattern >> (step % 8)) & 1u;
        const bool endBefore = reader.atEnd();
        QString target = QStringLiteral("\x01kept");
        const bool ok = wantLine ? reader.readLine(target) : reader.readField(target);
        if (!ok) {
            check(target == QStringLiteral("\x01kept")); // a failed read leaves its target alone
            check(endBefore);                            // and only happens at the end
            break;
        }
        check(!endBefore); // nothing is read past the end
        // Bounded, whatever the file: no field longer than a path, no line longer than its bound.
        check(target.size() <= (wantLine ? TextFileReader::MaxLineBytes : TextFileReader::MaxFieldBytes));
        ++reads;
        check(reads <= bytes.size() + 1);
    }
    // Once at the end, both reads keep failing.
    QString target;
    check(reader.atEnd() && !reader.readLine(target) && !reader.readField(target));
    return 0;
}
