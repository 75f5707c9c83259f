#pragma once

#include <QString>

// Button sets and answer codes of the message box.
namespace MsgBox {
constexpr int OkOnly = 0;
constexpr int OkCancel = 1;
constexpr int YesNo = 4;

constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
} // namespace MsgBox

// What the program asks of its surroundings beyond files: where it lives, how it asks the user, how it ends.
// The desktop implementation shows real dialogs; tests script the answers and watch the program end.
class HostServices
{
public:
    virtual ~HostServices() = default;

    // The folder that holds the program, without a trailing separator.
    virtual QString programFolder() const = 0;

    // Modal message box without icon. Returns MsgBox::Ok, Cancel, Yes or No.
    virtual int messageBox(const QString& text, int buttons, const QString& title) = 0;

    // Ends the program at once; windows close without their close handlers.
    virtual void programEnd() = 0;
};
