#include "SlotKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {
struct KeyDigit
{
    int digit = -1;
    bool shifted = false; // a shifted symbol: the layout has applied Shift already
};

// The number pad's keys when they do not type digits, as digits.
int padDigit(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Insert:
        return 0;
    case Qt::Key_End:
        return 1;
    case Qt::Key_Down:
        return 2;
    case Qt::Key_PageDown:
        return 3;
    case Qt::Key_Left:
        return 4;
    case Qt::Key_Clear:
        return 5;
    case Qt::Key_Right:
        return 6;
    case Qt::Key_Home:
        return 7;
    case Qt::Key_Up:
        return 8;
    case Qt::Key_PageUp:
        return 9;
    default:
        return -1;
    }
}

// The digit key pressed, by where it lies on the keyboard rather than what the layout makes of it:
// on a French layout Ctrl+1 brings "&", on a US one Ctrl+Shift+1 brings "!".
KeyDigit digitOf(const QKeyEvent* key)
{
    const int qtKey = key->key();
    const bool digitKey = qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9;
    // The number pad counts while it types digits: with NumLock off it is Home, End and arrows. With
    // NumLock on, Shift turns its digits into those keys, so with Shift they count too.
    const bool padTypesDigits = digitKey || (key->modifiers() & Qt::ShiftModifier);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Here every platform plugin reports xkb key codes: the digit row is 10 (1) to 19 (0).
    if (const quint32 code = key->nativeScanCode(); code != 0) {
        if (code >= 10 && code <= 19)
            return {static_cast<int>(code - 9) % 10};
        static constexpr struct
        {
            quint32 code;
            int digit;
        } pad[] = {{79, 7}, {80, 8}, {81, 9}, {83, 4}, {84, 5}, {85, 6}, {87, 1}, {88, 2}, {89, 3}, {90, 0}};
        for (const auto& entry : pad) {
            if (entry.code == code && padTypesDigits)
                return {entry.digit};
        }
        return {};
    }
#endif
    if (digitKey)
        return {qtKey - Qt::Key_0};
    if ((key->modifiers() & Qt::KeypadModifier) && padTypesDigits)
        return {padDigit(qtKey)};
    // No key code: the shifted digits of the US and the Japanese layouts.
    switch (qtKey) {
    case Qt::Key_Exclam:
        return {1, true};
    case Qt::Key_At:
    case Qt::Key_QuoteDbl:
        return {2, true};
    case Qt::Key_NumberSign:
        return {3, true};
    case Qt::Key_Dollar:
        return {4, true};
    case Qt::Key_Percent:
        return {5, true};
    case Qt::Key_AsciiCircum:
    case Qt::Key_Ampersand:
        return {6, true};
    default:
        return {};
    }
}

} // namespace

int SlotKeys::slotOfKey(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (!(modifiers & Qt::ControlModifier) || (modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier)))
        return -1;
    const KeyDigit pressed = digitOf(key);
    if (pressed.digit < 0)
        return -1;
    if (pressed.shifted || (modifiers & Qt::ShiftModifier))
        return pressed.digit >= 1 && pressed.digit <= 6 ? 9 + pressed.digit : -1;
    return pressed.digit == 0 ? 9 : pressed.digit - 1;
}

SlotKeys::SlotKeys(QWidget* window, std::function<void(int)> press)
    : m_window(window), m_press(std::move(press))
{
    // On the application: the keys work wherever the focus is in the window, and before any control
    // of it takes them.
    qApp->installEventFilter(this);
}

bool SlotKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window || !m_window->isEnabled())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int index = slotOfKey(key);
    if (index < 0)
        return false;
    // Taken here, so that no shortcut and no control claims it; the press then comes as a key press.
    event->accept();
    // Held down, the key would start one batch after another.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        m_press(index);
    return true;
}
