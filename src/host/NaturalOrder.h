#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The order a file manager shows: letter case ignored, runs of digits compared by value
// (img2 before img10). Names that compare equal that way are ordered by their exact text,
// so the order is total.
int naturalCompare(QStringView a, QStringView b);

// Sorts names into that order.
void sortNatural(QStringList& names);
