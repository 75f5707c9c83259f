/*
 * Small helpers for batch tests: a letter per item state of an outcome, a wait for workers still
 * out, a check for the copy's temporary names, and worker counts from the environment.
 */
#include "BatchChecks.h"

#include "FileCopy.h"
#include "NativeName.h"
#include "TemporaryName.h"

#include <QTest>

QString outcomeText(const BatchOutcome& outcome)
{
    QString text;
    for (const ItemOutcome& item : outcome.items)
        text += QLatin1Char("NDSFU"[static_cast<int>(item.state)]);
    return text;
}

bool workersBack(int longest)
{
    return QTest::qWaitFor([] { return batchWorkersOut() == 0; }, longest);
}

bool isTemporaryName(const QString& name)
{
    return isOwnTemporary(NativeName::encode(name));
}

int testWorkers()
{
    bool given = false;
    const int workers = qEnvironmentVariableIntValue("MAVELOR_BATCH_WORKERS", &given);
    // An unset, unreadable or non-positive value gives 2; "8" gives 8, "0" gives 2.
    return given && workers > 0 ? workers : 2;
}

BatchOptions withWorkers(int workers)
{
    BatchOptions options;
    options.workers = workers;
    return options;
}
