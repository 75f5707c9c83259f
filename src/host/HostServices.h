#pragma once

#include "Result.h"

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

// The captions of a message box's buttons, which the windows give.
struct AnswerCaptions
{
    QString ok;
    QString cancel;
    QString yes;
    QString no;
};

// What the program asks of its surroundings beyond files: where it lives, how it asks the user, how it ends.
// The desktop implementation shows real dialogs; tests script the answers and watch the program end.
class HostServices
{
public:
    virtual ~HostServices() = default;

    // The folder that holds the program, without a trailing separator.
    virtual QString programFolder() const = 0;

    // The folders of the list file and of the manual, without a trailing separator. Next to the program
    // unless a host knows better (an installed copy keeps them elsewhere).
    virtual QString listFileFolder() const { return programFolder(); }
    virtual QString manualFolder() const { return programFolder(); }

    // Called by the save before it writes the list file: a host that keeps the file in a folder of its
    // own makes that folder here, and tells why it cannot.
    virtual Result prepareListFile(const QString& fileName)
    {
        Q_UNUSED(fileName);
        return Result::success();
    }

    // Modal message box without icon. Returns MsgBox::Ok, Cancel, Yes or No.
    virtual int messageBox(const QString& text, int buttons, const QString& title) = 0;

    // Ends the program at once; windows close without their close handlers.
    virtual void programEnd() = 0;
};
