#pragma once

#include <QString>

#include <functional>

// Moments inside a copy or a move where a test plays another program at work on the same names, so
// that the checks made there are seen to work. The program leaves every hook empty; a test sets them
// before the operation and clears them after. They are called on the thread that copies.
struct EngineHooks
{
    // A copy is complete (or a move is about to rename) and the target's name is claimed next.
    std::function<void(const QString& target)> claiming;
    // A new file has just taken the target's name: next comes the look that the name holds it.
    std::function<void(const QString& target)> claimed;
    // A move's copy is complete under its name: next its source is looked at a last time and removed.
    std::function<void(const QString& source)> removingSource;
};

// The hooks of this process.
EngineHooks& engineHooks();
