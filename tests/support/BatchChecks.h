#pragma once

#include "BatchCopy.h"

#include <QString>

// One letter per item of a batch's outcome, in plan order: N not run, D done, S same file, F failed.
QString outcomeText(const BatchOutcome& outcome);

// A temporary file of the copy: a hidden name that no user file of the series can have.
bool isTemporaryName(const QString& name);
