#include "BenchCommand.h"

#include <QApplication>
#include <QTextStream>

#include <memory>

QList<BenchEntry>& benchCommands()
{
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
            if (entry.name == QString::fromLocal8Bit(argv[1]))
                chosen = &entry;
        }
    }
    std::unique_ptr<QCoreApplication> app;
    if (chosen && chosen->needsWidgets) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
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
