// The copies and the process's umask. The umask is read once per process, so this test has a process
// of its own: nothing may have copied before the child below starts.
#include "BatchChecks.h"
#include "BatchRun.h"
#include "SlotClick.h"
#include "TestDir.h"

#include <QtTest>

#include <atomic>
#include <cstddef>
#include <thread>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// From here on, a call of umask() kills the process with SIGSYS: setting the mask, even for a
// moment, gives the files other threads create meanwhile the wrong mode.
bool forbidUmask()
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_umask, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

class TestUmask : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void workersLeaveTheUmaskAlone_data();
    void workersLeaveTheUmaskAlone();
};

void TestUmask::workersLeaveTheUmaskAlone_data()
{
    // The copies keep their sources' modes whatever the umask; a file another thread creates gets
    // the umask's mode.
    QTest::addColumn<uint>("sourceMode");
    QTest::newRow("sources readable by all") << 0644u;
    QTest::newRow("private sources") << 0600u;
}

void TestUmask::workersLeaveTheUmaskAlone()
{
    QFETCH(uint, sourceMode);
#if !defined(__x86_64__)
    QSKIP("the system call filter of this test is written for x86-64");
#endif
    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    const QString others = dir.mkdir(QStringLiteral("others"));
    QStringList names;
    for (int i = 0; i < 24; ++i) {
        names << QStringLiteral("f%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = dir.createFile(QStringLiteral("src/") + names.last(), patterned(3000 + i, 'u'));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), sourceMode) == 0);
    }
    const BatchPlan plan = SlotClick{src, names, dst + QLatin1Char('/'), QStringLiteral("p"), "1"}.plan();

    // 1: umask() was called by the copy; 2: the filter could not be set; 3: a file of another thread
    // got a mode other than 0600; 4: a copy failed or lost its source's mode.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::umask(077);
        if (!forbidUmask())
            ::_exit(2);
        std::atomic<bool> done{false};
        std::atomic<int> created{0};
        // Another part of the program creating files while the workers start.
        std::thread other([&] {
            for (int i = 0; !done.load() || i < 50; ++i) {
                const QByteArray name = QFile::encodeName(others) + "/o" + QByteArray::number(i);
                const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
                if (fd >= 0) {
                    ::close(fd);
                    ++created;
                }
            }
        });
        const BatchOutcome outcome = runBatch(plan, false, withWorkers(4));
        done.store(true);
        other.join();
        for (const QString& name : QDir(others).entryList(QDir::Files)) {
            if (modeOf(others + QLatin1Char('/') + name) != 0600)
                ::_exit(3);
        }
        if (outcome.failedCount() != 0 || created.load() == 0)
            ::_exit(4);
        for (const BatchItem& item : plan.items) {
            if (modeOf(item.newName) != sourceMode)
                ::_exit(4);
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(!WIFSIGNALED(status) || WTERMSIG(status) != SIGSYS, "the copies set the process's umask");
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        QSKIP("cannot set a system call filter here");
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(TestUmask)
#include "tst_umask.moc"
