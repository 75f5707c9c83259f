#include "SlotKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstddef>

namespace {
struct KeyDigit
{
    int digit = -1;
    bool shifted = false; // a shifted symbol: the layout has applied Shift already
};

struct KeyDigitEntry
{
    int key;
    int digit;
};

// The number pad's keys when they do not type digits.
constexpr KeyDigitEntry PadKeys[] = {
    {Qt::Key_Insert, 0}, {Qt::Key_End, 1},   {Qt::Key_Down, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_Left, 4},
    {Qt::Key_Clear, 5},  {Qt::Key_Right, 6}, {Qt::Key_Home, 7}, {Qt::Key_Up, 8},       {Qt::Key_PageUp, 9}};
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// The number pad by its xkb key codes.
constexpr KeyDigitEntry PadCodes[] = {{79, 7}, {80, 8}, {81, 9}, {83, 4}, {84, 5},
                                      {85, 6}, {87, 1}, {88, 2}, {89, 3}, {90, 0}};
#endif
// The shifted digits of the US and the Japanese layouts.
constexpr KeyDigitEntry ShiftedDigits[] = {
    {Qt::Key_Exclam, 1}, {Qt::Key_At, 2},      {Qt::Key_QuoteDbl, 2},    {Qt::Key_NumberSign, 3},
    {Qt::Key_Dollar, 4}, {Qt::Key_Percent, 5}, {Qt::Key_AsciiCircum, 6}, {Qt::Key_Ampersand, 6}};

// The digit a table gives a key, or -1.
template <std::size_t N> int digitIn(const KeyDigitEntry (&table)[N], int key)
{
    for (const KeyDigitEntry& entry : table) {
        if (entry.key == key)
            return entry.digit;
    }
    return -1;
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
        return {padTypesDigits ? digitIn(PadCodes, static_cast<int>(code)) : -1};
    }
#endif
    if (digitKey)
        return {qtKey - Qt::Key_0};
    if ((key->modifiers() & Qt::KeypadModifier) && padTypesDigits)
        return {digitIn(PadKeys, qtKey)};
    // No key code: a shifted digit.
    if (const int digit = digitIn(ShiftedDigits, qtKey); digit >= 0)
        return {digit, true};
    return {};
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
