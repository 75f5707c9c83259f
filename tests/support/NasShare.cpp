/*
 * Builds a loopback sftp server and two sshfs mounts of one served folder inside a temporary
 * directory, and tears them down again. The constructor runs its steps in order (tools, FUSE,
 * keys, authorized_keys, sftp wrapper script, sshd config, sshd start, mounts), and each failure
 * stores the reason in m_error and returns, so later steps never run. The mount flags record which
 * mounts took, so the destructor unmounts only those. The wrapper's log file feeds serverBytesRead
 * and serverLog, and scans of /proc find sshd's session children and the sshfs clients for
 * dropConnections, clientOf and the destructor.
 */
#include "NasShare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QString findTool(const QString& name)
{
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// Returns an empty string on success, else the program and its merged output. A timeout, crash or
// nonzero exit all count as failure, and the process is killed first so it does not outlive the
// call.
QString run(const QString& program, const QStringList& arguments, int msecs = 30000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(msecs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
    }
    return {};
}

// A port on 127.0.0.1 that nothing listens on now.
int freePort()
{
    // Binding with port 0 lets the kernel choose a free port, which getsockname reads back. Any
    // failure gives 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool listening(int port)
{
    // True only when a connect to the loopback port succeeds, that is when something accepts
    // there.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

unsigned long long deviceOf(const QString& path)
{
    struct stat st;
    // Gives 0 when stat fails. mount waits for this device to change, since a mounted file system
    // gives its mount point a new device.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// The processes for which `test` holds, given a process's number and one of its files in /proc.
template <typename Test> QList<pid_t> processes(const char* file, const Test& test)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile proc(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
        // Non-numeric entries are skipped, and a process that ends between the listing and the
        // open fails to open and is skipped too.
        if (proc.open(QIODevice::ReadOnly) && test(proc.readAll()))
            found.append(pid);
    }
    return found;
}

QList<pid_t> childrenOf(pid_t parent)
{
    return processes("stat", [&](const QByteArray& line) {
        // pid (comm) state ppid ...: comm may hold spaces, so look after its closing parenthesis.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 && fields.at(1).toInt() == parent;
    });
}
} // namespace

NasShare::NasShare()
{
    const QString sshd = findTool(QStringLiteral("sshd"));
    const QString sshfs = findTool(QStringLiteral("sshfs"));
    const QString keygen = findTool(QStringLiteral("ssh-keygen"));
    if (sshd.isEmpty() || sshfs.isEmpty() || keygen.isEmpty()) {
        m_error = QStringLiteral("openssh-server or sshfs is not installed (scripts/setup.sh installs them)");
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_error = QStringLiteral("FUSE is not available: /dev/fuse: ") + qt_error_string(errno);
        return;
    }
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_root.errorString();
        return;
    }
    const QDir root(m_root.path());
    // share is what the server serves; first and second are the two mount points.
    for (const char* folder : {"share", "first", "second"})
        root.mkdir(QString::fromLatin1(folder));
    const QString hostKey = root.filePath(QStringLiteral("host_key"));
    const QString userKey = root.filePath(QStringLiteral("user_key"));
    for (const QString& key : {hostKey, userKey}) {
        // -N with an empty passphrase makes keys sshfs can use in BatchMode. The loop stops at the
        // first key that fails.
        m_error = run(keygen, {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                               QStringLiteral("-N"), QString(), QStringLiteral("-f"), key});
        if (!m_error.isEmpty())
            return;
    }
    const QString authorized = root.filePath(QStringLiteral("authorized_keys"));
    // The user key's public half becomes the only authorized key.
    if (!QFile::copy(userKey + QStringLiteral(".pub"), authorized)) {
        m_error = QStringLiteral("cannot write authorized_keys");
        return;
    }
    // OpenSSH's own sftp server, its log of what it was asked kept in a file of the test's. Its umask
    // is fixed, as a NAS's is: files it creates are 0644 unless told otherwise.
    const QString sftpServer = QStringLiteral("/usr/lib/openssh/sftp-server");
    if (!QFileInfo(sftpServer).isExecutable()) {
        m_error = sftpServer + QStringLiteral(" is missing (openssh-sftp-server)");
        return;
    }
    const QString subsystem = root.filePath(QStringLiteral("sftp-server.sh"));
    {
        QFile script(subsystem);
        // The wrapper sets the umask, then execs sftp-server with -e so its VERBOSE log goes to
        // stderr, which is appended to sftp.log; the script is executable by its owner only.
        if (!script.open(QIODevice::WriteOnly) ||
            script.write(QStringLiteral("#!/bin/sh\numask 022\nexec %1 -e -l VERBOSE 2>>%2\n")
                             .arg(sftpServer, root.filePath(QStringLiteral("sftp.log")))
                             .toUtf8()) < 0 ||
            !script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner)) {
            m_error = QStringLiteral("cannot write ") + subsystem;
            return;
        }
    }
    m_port = freePort();
    const QString pidFile = root.filePath(QStringLiteral("sshd.pid"));
    QFile config(root.filePath(QStringLiteral("sshd_config")));
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write sshd_config");
        return;
    }
    // StrictModes no keeps sshd from refusing the key files over the temporary folder's
    // permissions; the pid file is what the start wait, dropConnections and the destructor rely
    // on.
    config.write(QStringLiteral("ListenAddress 127.0.0.1\n"
                                "Port %1\n"
                                "HostKey %2\n"
                                "PidFile %3\n"
                                "AuthorizedKeysFile %4\n"
                                "PasswordAuthentication no\n"
                                "KbdInteractiveAuthentication no\n"
                                "PermitRootLogin prohibit-password\n"
                                "StrictModes no\n"
                                "UsePAM no\n"
                                "Subsystem sftp %5\n")
                     .arg(m_port)
                     .arg(hostKey, pidFile, authorized, subsystem)
                     .toUtf8());
    config.close();
    // sshd's privilege separation needs its empty folder.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    // sshd goes to the background on its own, so run returns once the daemon has started; -E keeps
    // its log in sshd.log.
    m_error = run(sshd, {QStringLiteral("-f"), config.fileName(), QStringLiteral("-E"),
                         root.filePath(QStringLiteral("sshd.log"))});
    if (!m_error.isEmpty())
        return;
    // Waits up to 250 × 20 ms = 5 s for both the pid file and a listening port.
    for (int i = 0; i < 250 && !(QFile::exists(pidFile) && listening(m_port)); ++i)
        QThread::msleep(20);
    QFile pid(pidFile);
    if (pid.open(QIODevice::ReadOnly))
        m_sshd = pid.readAll().trimmed().toInt();
    // m_sshd stays 0 when the pid file could not be read, which counts as a failed start.
    if (m_sshd <= 0 || !listening(m_port)) {
        m_error = QStringLiteral("sshd did not start on 127.0.0.1:%1").arg(m_port);
        return;
    }
    // The second mount is tried only after the first took.
    m_error = mount(first());
    m_firstMounted = m_error.isEmpty();
    if (m_firstMounted) {
        m_error = mount(second());
        m_secondMounted = m_error.isEmpty();
    }
}

QString NasShare::mount(const QString& point)
{
    // The remote user is this process's effective user, who logs in with user_key.
    const passwd* user = ::getpwuid(::geteuid());
    if (!user)
        return QStringLiteral("this process's user has no name");
    // reconnect lets sshfs open a new session after one is dropped, as dropConnections does.
    const QString options =
        QStringLiteral("IdentityFile=%1,port=%2,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                       "BatchMode=yes,LogLevel=ERROR,reconnect,ServerAliveInterval=5")
            .arg(m_root.filePath(QStringLiteral("user_key")))
            .arg(m_port);
    const unsigned long long before = deviceOf(point);
    const QString error =
        run(findTool(QStringLiteral("sshfs")),
            {QStringLiteral("%1@127.0.0.1:%2").arg(QString::fromLocal8Bit(user->pw_name), server()), point,
             QStringLiteral("-o"), options});
    if (!error.isEmpty())
        return error;
    // sshfs may return before the mount shows: wait up to 100 × 20 ms = 2 s for the mount point's
    // device to change.
    for (int i = 0; i < 100 && deviceOf(point) == before; ++i)
        QThread::msleep(20);
    return deviceOf(point) == before ? QStringLiteral("sshfs did not mount %1").arg(point) : QString();
}

void NasShare::unmount(const QString& point)
{
    // sshfs ends when its mount goes; a lazy unmount also frees a mount whose server is gone.
    const QByteArray name = QFile::encodeName(point);
    // A plain unmount comes first; only when it fails, for example while the mount is busy, is it
    // detached lazily.
    if (::umount2(name.constData(), 0) != 0)
        ::umount2(name.constData(), MNT_DETACH);
}

qint64 NasShare::serverBytesRead() const
{
    // -1 means no log at all, unlike 0, which means nothing was read yet.
    if (!QFileInfo::exists(m_root.filePath(QStringLiteral("sftp.log"))))
        return -1;
    // sftp's log at INFO: close "<name>" bytes read <n> written <m>
    static const QRegularExpression closed(QStringLiteral(R"(close ".*" bytes read (\d+) written \d+)"));
    qint64 total = 0;
    const QString text = serverLog();
    // Sums the read counts of every close line; closes reading 10 and 32 bytes give 42.
    for (auto match = closed.globalMatch(text); match.hasNext();)
        total += match.next().captured(1).toLongLong();
    return total;
}

QString NasShare::serverLog() const
{
    QFile log(m_root.filePath(QStringLiteral("sftp.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

pid_t NasShare::clientOf(const QString& point) const
{
    const QList<pid_t> clients = processes("cmdline", [&](const QByteArray& line) {
        // The arguments in cmdline are separated by NUL. A process matches when its first argument
        // ends in sshfs and one argument is exactly the mount point.
        const QList<QByteArray> arguments = line.split('\0');
        return !arguments.isEmpty() && arguments.first().endsWith("sshfs") &&
               arguments.contains(QFile::encodeName(point));
    });
    return clients.isEmpty() ? 0 : clients.first();
}

void NasShare::dropConnections()
{
    // Each child of the listening sshd serves one connection; killing them ends the sftp sessions
    // while the daemon keeps listening.
    for (pid_t session : childrenOf(m_sshd))
        ::kill(session, SIGKILL);
}

NasShare::~NasShare()
{
    // Order: resume and kill sessions, resume sshfs clients, unmount second then first, then end
    // sshd.
    if (m_sshd > 0) {
        // A stopped server (a test may stop it to play a NAS that no longer answers) must go on to end.
        ::kill(m_sshd, SIGCONT);
        for (pid_t session : childrenOf(m_sshd)) {
            ::kill(session, SIGCONT);
            ::kill(session, SIGKILL);
        }
    }
    // An sshfs client a test left stopped is resumed, so it can end as its mount goes.
    for (const QString& point : {first(), second()}) {
        if (const pid_t client = clientOf(point))
            ::kill(client, SIGCONT);
    }
    if (m_secondMounted)
        unmount(second());
    if (m_firstMounted)
        unmount(first());
    if (m_sshd > 0) {
        // It removes its pid file as it ends: wait, so that the folder goes whole after it.
        ::kill(m_sshd, SIGTERM);
        const QString pidFile = m_root.filePath(QStringLiteral("sshd.pid"));
        // Waits up to 5 s for the pid file to go before m_root removes the folder.
        for (int i = 0; i < 250 && QFile::exists(pidFile); ++i)
            QThread::msleep(20);
    }
}
