#pragma once

#include <QString>

// Whether a file lies on a removable medium (a card, a stick) or on a network share: the Thumbnail
// Managing Standard looks for a shared repository beside such files before the personal cache.
bool onRemovableOrNetwork(const QString& fullName);
