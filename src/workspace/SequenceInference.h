#pragma once

#include "SlotAccess.h"

#include <QString>
#include <QStringList>

class FolderBrowser;

// What the last name of a folder says about the series in it.
struct SequenceGuess
{
    bool changed = false; // false: leave both texts as they are
    QString fileNo;       // next number, plain decimal
    QString fileName;     // fixed part
};

// Reads a name as fixed part + four digits + extension: photo0012.jpg gives photo and 13.
// Only the last 255 characters are searched for the dot; a name that does not fit starts a new
// series at 1; fewer than four characters before the dot leave the slot as it is.
SequenceGuess inferSequence(const QString& lastName);

// Sets File_No(index), then File_Name(index), from the last entry of the file list.
// An empty list counts as a last name without a dot.
void Ref(SlotAccess& slots, const FolderBrowser& browser, int index);

struct BatchPlan;
struct BatchRequest;

// How a plan's names meet the files already in its destination.
struct NumberingCheck
{
    QStringList cameAfter; // targets taken by files that came after the slot's number was set
    QStringList typedOver; // targets a typed number would replace: the user is asked first
};
NumberingCheck checkNumbering(const BatchPlan& plan);

// The request numbered on from the number after the last file of its series now in its destination
// (its fixed part, four digits, an extension), with the series' names from there on as known.
BatchRequest continueSeries(BatchRequest request);
