#pragma once

#include "SlotAccess.h"

#include <QByteArray>
#include <QString>

#include <array>

// What the last load left in one slot and where it came from. The exit check and the save tell by it
// which slots the user has left as they were.
struct LoadedSlot
{
    QString text;          // CopyPath(i) as the load left it
    bool hadField = false; // the file had a field for this slot (false past the end of a short file)
    bool wasLine = false;  // that field was the whole of one line, whose bytes are in line
    QByteArray line;       // the line as it was in the file, without its line end
};

using LoadedSlots = std::array<LoadedSlot, SlotCount>;
