#pragma once

#include <QPointer>
#include <QWidget>

// The window takes no input while a long command runs (a batch, an undo, a load). Disabling it takes
// the focus away, so the control that had it gets it back when the window is enabled again: typing
// goes on where it was.
class InputPause
{
public:
    explicit InputPause(QWidget* window) : m_window(window), m_focus(window->focusWidget())
    {
        window->setEnabled(false);
    }
    InputPause(const InputPause&) = delete;
    InputPause& operator=(const InputPause&) = delete;
    ~InputPause() { end(); }

    void end()
    {
        if (!m_window)
            return;
        m_window->setEnabled(true);
        if (m_focus && m_focus->isEnabled())
            m_focus->setFocus(Qt::OtherFocusReason);
        m_window = nullptr;
    }

private:
    QWidget* m_window;
    QPointer<QWidget> m_focus;
};
