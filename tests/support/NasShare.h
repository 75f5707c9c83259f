#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A NAS folder as this machine reaches one: OpenSSH's sftp server on 127.0.0.1 (its own port, host
// key, user key and pid file) serving a temporary folder, mounted twice with sshfs as two computers
// would, each mount with its own caches. Everything stops when it goes. Needs root, sshd, sshfs and
// FUSE; ok() is false and error() says why when any of them is missing.
class NasShare
{
public:
    NasShare();
    ~NasShare();
    NasShare(const NasShare&) = delete;
    NasShare& operator=(const NasShare&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // The folder on the server's side: what the NAS really holds, without any client's cache.
    QString server() const { return m_root.filePath(QStringLiteral("share")); }
    // The share as the first and as the second computer sees it.
    QString first() const { return m_root.filePath(QStringLiteral("first")); }
    QString second() const { return m_root.filePath(QStringLiteral("second")); }

    pid_t sshdPid() const { return m_sshd; }
    // The bytes the server has read from its files for the clients so far, as its log tells at
    // each file's close: what really came from the NAS, whatever this computer cached.
    qint64 serverBytesRead() const;
    // What the server was asked to do so far, as its log tells at VERBOSE: each name looked at, each
    // file opened, set (mode, owner, times), synced, linked, renamed, removed and closed.
    QString serverLog() const;
    // The sshfs process that serves a mount point (first() or second()): stopping it with SIGSTOP plays
    // a NAS that no longer answers, every call on that mount waiting for it. 0 when there is none.
    pid_t clientOf(const QString& point) const;
    // Ends the sftp sessions that serve the mounts, as a dropped connection would; sshd stays.
    void dropConnections();

private:
    QString mount(const QString& point);
    void unmount(const QString& point);

    QTemporaryDir m_root;
    QString m_error;
    pid_t m_sshd = 0;
    int m_port = 0;
    bool m_firstMounted = false;
    bool m_secondMounted = false;
};
