// The manual and the About window.
#include "Form1.h"

#include "Form2.h"
#include "frmAbout.h"

void Form1::mText_Click()
{
    Form2::showFor(*this);
}

void Form1::mVer_Click()
{
    frmAbout::showFor(*this);
    setEnabled(false);
}

void Form1::Image1_Click()
{
    mVer_Click();
}
