#pragma once

#include "BatchRun.h"

#include <QList>
#include <QString>

// One letter per item of a batch's outcome, in plan order: N not run, D done, S same file, F failed,
// U unknown.
QString outcomeText(const BatchOutcome& outcome);

// Waits, at most `longest` ms, until the workers that ended runs left held have all come back: a
// test must not end while one still uses what the test lent it.
bool workersBack(int longest);

// A temporary file of the copy: a hidden name that no user file of the series can have.
bool isTemporaryName(const QString& name);

// The workers of a batch that a test runs without a table of its own: MAVELOR_BATCH_WORKERS as the
// test set-up gives it, else 2, so that the items go side by side on any machine.
int testWorkers();
BatchOptions withWorkers(int workers = testWorkers());

// The worker counts an engine table runs each row with: one after the other, side by side, and more
// workers than this machine's cores.
inline const QList<int> workerCounts{1, 2, 4};
