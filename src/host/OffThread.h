#pragma once

#include <functional>

// Runs work on a thread of its own and waits for it, handling this thread's events meanwhile (a
// window stays painted), for at most limitMs. False when the work had not ended by then: it goes on
// alone until its medium answers, so it must own everything it touches.
bool runWithin(std::function<void()> work, int limitMs);
