#include "TextFileWriter.h"

Result TextFileWriter::failure() const
{
    return Result::failure(Fault::System, 0, m_file.fileName(), m_file.errorString());
}

Result TextFileWriter::open(const QString& path)
{
    cancel();
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly) ? Result::success() : failure();
}

Result TextFileWriter::writeLine(const QString& text)
{
    return writeLine(text.toLocal8Bit());
}

Result TextFileWriter::writeLine(const QByteArray& bytes)
{
    if (!m_file.isOpen())
        return failure();
    const QByteArray line = bytes + "\r\n";
    return m_file.write(line) == line.size() ? Result::success() : failure();
}

Result TextFileWriter::commit()
{
    return m_file.isOpen() && m_file.commit() ? Result::success() : failure();
}

void TextFileWriter::cancel()
{
    if (!m_file.isOpen())
        return;
    m_file.cancelWriting();
    m_file.commit(); // after cancelWriting this only removes the temporary file
}
