#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

// A key for every slot, wherever the focus is in the window: Ctrl+1 ... Ctrl+9 and Ctrl+0 press the
// action buttons of slots 1 to 10, Ctrl+Shift+1 ... Ctrl+Shift+6 those of slots 11 to 16.
class SlotKeys : public QObject
{
public:
    // Each press of a slot's key in window, while it is enabled, calls press with the slot's index.
    SlotKeys(QWidget* window, std::function<void(int)> press);

    // The slot a key presses, or -1.
    static int slotOfKey(const QKeyEvent* key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::function<void(int)> m_press;
};
