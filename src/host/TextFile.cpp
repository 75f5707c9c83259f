#include "TextFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A folder cannot be read as text, and a pipe or device could block or never end.
int notRegularError(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}
} // namespace

Result TextFileReader::open(const QString& path)
{
    close();
    m_path = path;
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening: opening a device can have effects of its own.
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return Result::systemFailure(errno, path);
    if (!S_ISREG(st.st_mode))
        return Result::systemFailure(notRegularError(st.st_mode), path);
    // Non-blocking for the open only, should a pipe have taken the file's place since.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Result::systemFailure(errno, path);
    const int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : notRegularError(st.st_mode);
    if (error != 0) {
        ::close(fd);
        return Result::systemFailure(error, path);
    }
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return Result::failure(Fault::System, 0, path, m_file.errorString());
    return Result::success();
}

void TextFileReader::close()
{
    m_file.close();
    m_bytesRead = 0;
    m_error = Result::success();
}

bool TextFileReader::atEnd() const
{
    return !m_file.isOpen() || m_file.atEnd();
}

std::optional<TextLine> TextFileReader::readLine(qsizetype maxBytes, qint64 readLimit)
{
    if (atEnd())
        return std::nullopt;
    // Room for the longest line kept with its CR LF: one piece holds it whole. A piece that fills up
    // without a line end belongs to a longer line.
    m_buffer.resize(maxBytes + 3);
    const qint64 got = m_file.readLine(m_buffer.data(), m_buffer.size());
    if (got < 0) {
        m_error = Result::failure(Fault::System, 0, m_path, m_file.errorString());
        return std::nullopt;
    }
    m_bytesRead += got;

    TextLine line;
    line.bytes = QByteArray(m_buffer.constData(), got);
    if (line.bytes.endsWith('\n')) {
        line.bytes.chop(1);
        line.end = "\n";
        if (line.bytes.endsWith('\r')) {
            line.bytes.chop(1);
            line.end = "\r\n";
        }
    } else if (!m_file.atEnd()) {
        line.cut = true;
        while (!m_file.atEnd() && m_bytesRead < readLimit) {
            const qint64 skipped = m_file.readLine(m_buffer.data(), m_buffer.size());
            if (skipped <= 0)
                break;
            m_bytesRead += skipped;
            if (m_buffer[skipped - 1] == '\n')
                break;
        }
    }
    if (line.bytes.size() > maxBytes) {
        line.cut = true;
        line.bytes.truncate(maxBytes);
    }
    if (line.cut)
        line.end.clear();
    return line;
}

TextRows TextFileReader::readRows(const TextBounds& bounds)
{
    TextRows text;
    while (!atEnd()) {
        if (text.rows.size() >= bounds.maxRows || m_bytesRead >= bounds.maxBytes) {
            text.cut = true;
            break;
        }
        const std::optional<TextLine> line = readLine(bounds.maxRowBytes, bounds.maxBytes);
        if (!line) {
            text.result = m_error;
            break;
        }
        text.rows.push_back(line->text());
    }
    return text;
}
