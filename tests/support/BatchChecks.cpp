#include "BatchChecks.h"

#include <QRegularExpression>

QString outcomeText(const BatchOutcome& outcome)
{
    QString text;
    for (const ItemOutcome& item : outcome.items)
        text += QLatin1Char("NDSF"[static_cast<int>(item.state)]);
    return text;
}

bool isTemporaryName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.mavelor-[A-Za-z0-9]+$"));
    return pattern.match(name).hasMatch();
}

int testWorkers()
{
    bool given = false;
    const int workers = qEnvironmentVariableIntValue("MAVELOR_BATCH_WORKERS", &given);
    return given && workers > 0 ? workers : 2;
}

BatchOptions withWorkers(int workers)
{
    BatchOptions options;
    options.workers = workers;
    return options;
}
