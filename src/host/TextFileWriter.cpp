#include "TextFileWriter.h"

#include <cerrno>

#include <unistd.h>

Result TextFileWriter::failure() const
{
    return Result::failure(Fault::System, 0, m_file.fileName(), m_file.errorString());
}

Result TextFileWriter::open(const QString& path)
{
    cancel();
    m_failed = Result::success();
    m_file.setFileName(path);
    // Unbuffered, so that a write the disk has no room for fails where it is checked. Buffered, it
    // would fail in the flush inside commit(), which does not report it and puts the short file in the
    // target's place.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        m_failed = failure();
    return m_failed;
}

Result TextFileWriter::writeLine(const QString& text)
{
    return writeLine(text.toLocal8Bit());
}

Result TextFileWriter::writeLine(const QByteArray& bytes)
{
    if (!m_failed.ok())
        return m_failed;
    if (!m_file.isOpen())
        return m_failed = failure();
    const QByteArray line = bytes + "\r\n";
    qint64 done = 0;
    while (done < line.size()) {
        // A short count is the system stopping part way; writing the rest gives its reason.
        const qint64 written = m_file.write(line.constData() + done, line.size() - done);
        if (written <= 0)
            return m_failed = failure();
        done += written;
    }
    return Result::success();
}

Result TextFileWriter::commit()
{
    Result result = m_failed;
    if (result.ok() && !m_file.isOpen())
        result = failure();
    // On the disk before it takes the former file's place: a write-back that fails later, after the
    // rename, would leave neither file. QSaveFile syncs too, but does not say when that fails.
    if (result.ok() && ::fsync(m_file.handle()) != 0)
        result = Result::systemFailure(errno, m_file.fileName());
    if (result.ok() && !m_file.commit())
        result = failure();
    if (!result.ok())
        cancel();
    m_failed = result;
    return result;
}

void TextFileWriter::cancel()
{
    if (!m_file.isOpen())
        return;
    m_file.cancelWriting();
    m_file.commit(); // after cancelWriting this only removes the temporary file
}
