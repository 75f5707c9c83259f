// Listing a folder and loading the slots, headless, through the window's own code.
#include "BenchCommand.h"
#include "Form1.h"
#include "HostServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

namespace {
class BenchHost : public HostServices
{
public:
    explicit BenchHost(QString folder) : m_folder(std::move(folder)) {}
    QString programFolder() const override { return m_folder; }
    int messageBox(const QString&, int, const QString&) override { return 2; }
    void programEnd() override {}

private:
    QString m_folder;
};

long peakResidentKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Milliseconds since the process started, from the kernel's own start time.
double processMilliseconds()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray statText = stat.readAll();
    const QList<QByteArray> fields = statText.mid(statText.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    const double upSeconds = uptime.readAll().split(' ').value(0).toDouble();
    return (upSeconds - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

int repeatsFrom(const QStringList& args, int at)
{
    return args.size() > at ? qMax(1, args[at].toInt()) : 1;
}

// list DIR [REPEATS]: the folder list turned to DIR, timed from the change to the file list filled and
// ordered for showing, in the process: the window is made before the clock starts, so that the
// listing is set against ls without the widgets' start-up.
int listFolder(const QStringList& args)
{
    if (args.isEmpty())
        return 2;
    const QString folder = QFileInfo(args[0]).absoluteFilePath();
    const int repeats = repeatsFrom(args, 1);
    BenchHost host{QDir::tempPath()};
    QTextStream out(stdout);
    for (int i = 0; i < repeats; ++i) {
        Form1 form(host);
        // Somewhere else first, so that DIR is a change.
        if (!form.setDirPath(QDir::rootPath()))
            return 1;
        QElapsedTimer timer;
        timer.start();
        if (!form.setDirPath(folder))
            return 1;
        // Showing the list needs the whole order, not only the last name.
        form.fileNameAt(0);
        const qint64 elapsed = timer.nsecsElapsed();
        out << "list " << form.fileCount() << " files " << elapsed / 1e6 << " ms\n";
    }
    out << "peak rss " << peakResidentKiB() / 1024 << " MiB\n";
    return 0;
}

// load PROGRAM_FOLDER [REPEATS]: runs the main window's load against mavelor.ini in that folder.
int loadSlots(const QStringList& args)
{
    if (args.isEmpty())
        return 2;
    BenchHost host{QFileInfo(args[0]).absoluteFilePath()};
    const int repeats = repeatsFrom(args, 1);
    QTextStream out(stdout);
    Form1 form(host);
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        form.Form_Load();
        out << "load " << timer.nsecsElapsed() / 1e6 << " ms\n";
    }
    out << "peak rss " << peakResidentKiB() / 1024 << " MiB\n";
    return 0;
}

// startup PROGRAM_FOLDER: from the start of the process to the main window shown on screen.
int showWindow(const QStringList& args)
{
    if (args.isEmpty())
        return 2;
    BenchHost host{QFileInfo(args[0]).absoluteFilePath()};
    Form1 form(host);
    form.start();
    while (!form.windowHandle() || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    QTextStream(stdout) << "startup " << processMilliseconds() << " ms\n";
    return 0;
}

BenchCommand listCommand("list", "DIR [REPEATS]", listFolder, true);
BenchCommand loadCommand("load", "PROGRAM_FOLDER [REPEATS]", loadSlots, true);
BenchCommand startupCommand("startup", "PROGRAM_FOLDER", showWindow, true);
} // namespace
