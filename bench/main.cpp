/*
 * Runs `mavelor-bench NAME ARGS...` by looking NAME up among the commands that each bench file's
 * static BenchCommand objects register before main starts. A name not found is handed, when
 * forwarding is built in, to a sibling program by execv. A widget command gets a QApplication,
 * offscreen unless a platform is already set; every other command gets only a QCoreApplication. A
 * missing or unknown name prints the usage list and returns 2.
 */
#include "BenchCommand.h"
#include "Trash.h"

#ifdef MAVELOR_BENCH_GUI
#include <QApplication>
#endif
#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

QList<BenchEntry>& benchCommands()
{
    // A function-local static is built on first use, so registration from other files' static
    // initializers does not depend on their order.
    static QList<BenchEntry> commands;
    return commands;
}

BenchCommand::BenchCommand(const char* name, const char* usage, BenchFunction run, bool needsWidgets)
{
    benchCommands().push_back(
        {QString::fromUtf8(name), QString::fromUtf8(usage), std::move(run), needsWidgets});
}

int main(int argc, char* argv[])
{
    const BenchEntry* chosen = nullptr;
    if (argc > 1) {
        for (const BenchEntry& entry : benchCommands()) {
            // The loop does not stop, so a name registered twice runs its later entry.
            if (entry.name == QString::fromLocal8Bit(argv[1]))
                chosen = &entry;
        }
    }
#ifdef MAVELOR_BENCH_FORWARD
    if (!chosen && argc > 1) {
        // Not a file command: the widget commands live in the sibling program.
        const QByteArray gui = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath().toLocal8Bit() + "/" +
                               MAVELOR_BENCH_FORWARD;
        // Only argv[0] changes, so the sibling sees the same command and arguments; execv returns
        // only on failure.
        argv[0] = const_cast<char*>(gui.constData());
        ::execv(gui.constData(), argv);
        QTextStream(stderr) << "cannot start " << gui << ": " << strerror(errno) << '\n';
        return 2;
    }
#endif
    std::unique_ptr<QCoreApplication> app;
#ifdef MAVELOR_BENCH_GUI
    if (chosen && chosen->needsWidgets) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
#endif
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);
    // As the program: files that make way go to the user's Trash.
    setTrashDataHome(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // mid(2) drops the program path and the command name.
    if (chosen)
        return chosen->run(app->arguments().mid(2));

    QTextStream err(stderr);
    if (argc > 1)
        err << "unknown command: " << QString::fromLocal8Bit(argv[1]) << '\n';
    err << "usage:\n";
    for (const BenchEntry& entry : benchCommands())
        err << "  mavelor-bench " << entry.name << ' ' << entry.usage << '\n';
    return 2;
}
