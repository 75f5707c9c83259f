#include "TextFileWriter.h"

bool TextFileWriter::open(const QString& path)
{
    cancel();
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly);
}

bool TextFileWriter::writeLine(const QString& text)
{
    return writeLine(text.toLocal8Bit());
}

bool TextFileWriter::writeLine(const QByteArray& bytes)
{
    if (!m_file.isOpen())
        return false;
    const QByteArray line = bytes + "\r\n";
    return m_file.write(line) == line.size();
}

bool TextFileWriter::commit()
{
    return m_file.isOpen() && m_file.commit();
}

void TextFileWriter::cancel()
{
    if (!m_file.isOpen())
        return;
    m_file.cancelWriting();
    m_file.commit(); // after cancelWriting this only removes the temporary file
}
