// Path buttons, the mode button, clearing all slots and the move option.
#include "Form1.h"

#include "Paths.h"
#include "SequenceInference.h"
#include "Texts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

// With ClrFrag 0, the slot takes the browser's folder with a trailing separator and is enabled.
// Otherwise the slot's path, name and number are emptied and it is disabled.
void Form1::CmdGetPath_Click(int Index)
{
    if (ClrFrag == 0) {
        CopyPath[Index]->setText(Paths::withSeparator(dirPath()));
        Ref(*this, *this, Index);
        setStartRenUsable(Index, true);
    } else {
        CopyPath[Index]->setText(QString());
        File_Name[Index]->setText(QString());
        File_No[Index]->setText(QString());
        setStartRenUsable(Index, false);
    }
}

void Form1::cmdchange_Click()
{
    if (ClrFrag == 0) {
        ClrFrag = WorkValue::int16(1);
        CmdChange->setToolTip(Texts::changeButtonTip(true));
    } else {
        ClrFrag = WorkValue::int16(0);
        CmdChange->setToolTip(Texts::changeButtonTip(false));
    }
    const bool clearMode = ClrFrag == 1;
    for (int i = 0; i < SlotCount; ++i)
        slotRow(i).setPathMode(clearMode);
}

void Form1::mClear_Click()
{
    // Setting ClrFrag to 1 first makes each CmdGetPath_Click below clear its slot. cmdchange_Click
    // then flips it to 0, so the window ends with 0 whatever it had before.
    ClrFrag = WorkValue::int16(1);
    for (int Index = 0; Index < SlotCount; ++Index)
        CmdGetPath_Click(Index);
    cmdchange_Click();
}

void Form1::DelCheck_Click()
{
    X = Texts::startButtonTip(DelCheck->isChecked());
    for (int i = 0; i < SlotCount; ++i)
        StartRen[i]->setToolTip(X.toText());
}
