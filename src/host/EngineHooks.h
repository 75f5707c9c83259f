#pragma once

#include "ContentHash.h"

#include <QByteArray>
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
    // A move's copy is written and on the disk, and is read back next: `copy` opens it (it does not
    // have the target's name yet). Tests play a medium that changes data on its way by writing
    // through it; the bench times the read-back from here.
    std::function<void(const QByteArray& copy)> readingBack;
    // Hashes a whole file for the search for twins in place of hashOpenFile (a test makes it slow).
    FileHashFunction hashing;
};

// The hooks of this process.
EngineHooks& engineHooks();
