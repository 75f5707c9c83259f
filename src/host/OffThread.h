#pragma once

#include <functional>

class QObject;

// Runs work on a thread of its own and returns at once. Once the work has ended, then(true) is called
// on receiver's thread; when it has not ended within limitMs, then(false) instead, and the work goes on
// alone until its medium answers, so it must own everything it touches. then is called once, and not
// at all once receiver has gone.
void runWithin(QObject* receiver, std::function<void()> work, int limitMs,
               std::function<void(bool ended)> then);
