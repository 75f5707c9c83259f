#pragma once

// Small pieces that the copy, the new file, the claim of a name and the Trash share. Not for use
// outside src/host.

#include "FileTypes.h"

#include <QByteArray>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace FileIo {

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes and reports what the close reported: a full disk or a network file system may only
    // tell there.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (fd < 0 || ::close(fd) == 0 || errno == EINTR)
            return 0;
        return errno;
    }

private:
    int m_fd;
};

inline FileIdentity identityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

inline FileStamp stampOf(const struct stat& st)
{
    return {identityOf(st), st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

inline QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

} // namespace FileIo
