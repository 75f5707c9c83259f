/*
 * Walks the accessibility tree under a window and keeps the role and announced name of each
 * control a user acts on, then checks that list for blank or repeated names. collect goes
 * depth-first through the children but does not enter lists or combo boxes. accessibleControls
 * starts that walk at the window's own interface, and unnamedOrTwice turns its result into one
 * failure text.
 */
#include "Accessible.h"

#include <QWidget>

namespace {
void collect(QAccessibleInterface* iface, QList<AccessibleControl>& out)
{
    static const QList<QAccessible::Role> acted = {QAccessible::PushButton, QAccessible::EditableText,
                                                   QAccessible::List,       QAccessible::ComboBox,
                                                   QAccessible::CheckBox,   QAccessible::Graphic};
    if (!iface)
        return;
    if (acted.contains(iface->role()))
        out.push_back({iface->role(), iface->text(QAccessible::Name)});
    // Lists and combo boxes are kept but not entered, so their rows and items are not reported as
    // controls of their own.
    if (iface->role() == QAccessible::List || iface->role() == QAccessible::ComboBox)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), out);
}
} // namespace

QList<AccessibleControl> accessibleControls(QWidget* window)
{
    QList<AccessibleControl> controls;
    collect(QAccessible::queryAccessibleInterface(window), controls);
    return controls;
}

QString unnamedOrTwice(const QList<AccessibleControl>& controls)
{
    QStringList seen;
    QStringList faults;
    for (const AccessibleControl& control : controls) {
        // A name of only spaces counts as none; names "OK", " ", "OK" give one fault for the blank
        // and "two controls are named OK".
        if (control.name.trimmed().isEmpty())
            faults << QStringLiteral("a control of role %1 has no name").arg(control.role);
        else if (seen.contains(control.name))
            faults << QStringLiteral("two controls are named %1").arg(control.name);
        seen << control.name;
    }
    return faults.join(QStringLiteral("; "));
}

QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    // An empty name comes back when the widget has no accessibility interface.
    return iface ? iface->text(QAccessible::Name) : QString();
}
