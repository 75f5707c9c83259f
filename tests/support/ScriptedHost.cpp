/*
 * Records each message box shown and answers it with the next queued answer, or flags it when none
 * is left.
 */
#include "ScriptedHost.h"

#include <QtTest>

int ScriptedHost::messageBox(const QString& text, int buttons, const QString& title)
{
    m_shown.push_back({text, buttons, title});
    if (m_answers.isEmpty()) {
        m_unexpected = true;
        qWarning("Unscripted message box: %s", qPrintable(text));
        // YesNo gives No, OkCancel gives Cancel, any other set gives Ok.
        return buttons == MsgBox::YesNo ? MsgBox::No
                                        : (buttons == MsgBox::OkCancel ? MsgBox::Cancel : MsgBox::Ok);
    }
    return m_answers.takeFirst();
}
