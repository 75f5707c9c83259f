// Saving the slots and the exit check.
#include "Form1.h"

#include "HostServices.h"

#include <QCloseEvent>

// Placeholder bodies until the save and exit check land; they do nothing and claim nothing.
void Form1::SavePath_Click() {}
void Form1::mSave_Click() { SavePath_Click(); }
void Form1::CmdEnd_Click() { host().programEnd(); }
void Form1::mEnd_Click() { CmdEnd_Click(); }

void Form1::closeEvent(QCloseEvent* event)
{
    if (m_batchRunning) {
        // The batch closes the window when it ends.
        m_closePending = true;
        event->ignore();
        return;
    }
    CmdEnd_Click();
    event->accept();
}
