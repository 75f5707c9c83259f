#pragma once

#include <QByteArray>
#include <QByteArrayView>

// A hidden name in `folder`, made at random; whoever uses it claims it exclusively.
QByteArray temporaryName(const QByteArray& folder);

// Whether a file name (no folder) is one of the hidden temporaries a copy writes next to its target
// before the target's name is claimed. One is left only where the program died half way: it is no
// file of the folder (no twin, no number of a series, not listed), and goes only when the user says so.
bool isOwnTemporary(QByteArrayView name);
