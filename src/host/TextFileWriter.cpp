#include "TextFileWriter.h"

#include "NativeName.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// A file system that cannot sync (some FUSE media) says so; that is no failure of this file.
bool syncFailed(int fd)
{
    return ::fsync(fd) != 0 && errno != EINVAL && errno != ENOSYS;
}
} // namespace

TextFileWriter::~TextFileWriter()
{
    cancel();
}

Result TextFileWriter::fail(int error)
{
    m_failed = Result::systemFailure(error, m_path);
    return m_failed;
}

Result TextFileWriter::open(const QString& path)
{
    cancel();
    m_failed = Result::success();
    m_path = path;
    m_target = NativeName::encode(path);
    // A link is followed: the file it leads to is the one rewritten, the link stays.
    if (const QFileInfo info(path); info.isSymLink() && info.exists())
        m_target = NativeName::encode(info.canonicalFilePath());

    // The former file decides whether it may be replaced and how the new one is opened to others. The
    // system tells why not: a read-only file system is not a read-only file.
    mode_t mode = 0666;
    struct stat st;
    if (::stat(m_target.constData(), &st) == 0) {
        if (::faccessat(AT_FDCWD, m_target.constData(), W_OK, AT_EACCESS) != 0)
            return fail(errno);
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    const QByteArray base = m_target + ".new-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = base + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        m_fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd >= 0)
            break;
        if (errno != EEXIST) {
            m_temp.clear();
            return fail(errno);
        }
    }
    if (m_fd < 0) {
        m_temp.clear();
        return fail(EEXIST);
    }
    // The umask narrowed the mode at open; the former file's own is kept.
    if (mode != 0666)
        ::fchmod(m_fd, mode);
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
    if (m_fd < 0)
        return fail(EBADF);
    const QByteArray line = bytes + "\r\n";
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t written =
            ::write(m_fd, line.constData() + done, static_cast<size_t>(line.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        // A short count is the system stopping part way; writing the rest gives its reason.
        done += written;
    }
    return Result::success();
}

Result TextFileWriter::commit()
{
    if (m_failed.ok() && m_fd < 0)
        fail(EBADF);
    // On the disk before it takes the former file's place: a write-back that fails later, after the
    // rename, would leave neither file.
    if (m_failed.ok() && syncFailed(m_fd))
        fail(errno);
    if (m_failed.ok()) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            fail(errno);
    }
    if (m_failed.ok() && ::rename(m_temp.constData(), m_target.constData()) != 0)
        fail(errno);
    if (!m_failed.ok()) {
        const Result failed = m_failed;
        cancel();
        m_failed = failed;
        return failed;
    }
    m_temp.clear();
    // The rename itself is kept by the folder.
    if (const int folder = ::open(folderOf(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return m_failed;
}

void TextFileWriter::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Only the temporary file this writer made.
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
}
