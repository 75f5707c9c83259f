#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// A control a user acts on, as a screen reader finds it: its role and the name it announces.
struct AccessibleControl
{
    QAccessible::Role role;
    QString name;
};

// The controls under a window, through the accessibility interfaces, in their order: buttons, text
// boxes, lists, drop-down lists, check boxes and pictures. The rows of a list are the list's own.
QList<AccessibleControl> accessibleControls(QWidget* window);

// The controls of the window without a name, or with a name another control has too, as text for a
// failure message; empty when every control has a name of its own.
QString unnamedOrTwice(const QList<AccessibleControl>& controls);

// The name a screen reader announces for a widget.
QString accessibleName(QWidget* widget);
