#include "BenchCommand.h"

#include <QApplication>
#include <QTextStream>

QList<BenchEntry>& benchCommands()
{
    static QList<BenchEntry> commands;
    return commands;
}

BenchCommand::BenchCommand(const char* name, const char* usage, BenchFunction run)
{
    benchCommands().push_back({QString::fromUtf8(name), QString::fromUtf8(usage), std::move(run)});
}

int main(int argc, char* argv[])
{
    // Widgets-backed commands run headless, on the same code the window uses.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    if (!args.isEmpty()) {
        const QString name = args.takeFirst();
        for (const BenchEntry& entry : benchCommands()) {
            if (entry.name == name)
                return entry.run(args);
        }
        err << "unknown command: " << name << '\n';
    }
    err << "usage:\n";
    for (const BenchEntry& entry : benchCommands())
        err << "  mavelor-bench " << entry.name << ' ' << entry.usage << '\n';
    return 2;
}
