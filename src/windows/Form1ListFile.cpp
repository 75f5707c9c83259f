// Saving the slots and the exit check.
#include "Form1.h"

#include "BatchSession.h"
#include "DestinationSave.h"
#include "ExitCheck.h"
#include "Texts.h"
#include "frmAbout.h"

#include <QCloseEvent>

void Form1::SavePath_Click()
{
    saveDestinations(*this, *this, host(), Texts::listFile(), &m_loaded);
}

void Form1::mSave_Click()
{
    SavePath_Click();
}

void Form1::CmdEnd_Click()
{
    runExitCheck(*this, *this, host(), Texts::listFile(), &m_loaded);
}

void Form1::mEnd_Click()
{
    CmdEnd_Click();
}

void Form1::closeEvent(QCloseEvent* event)
{
    // The About window disables this window, and a disabled window takes no input: the window
    // manager's close included.
    if (frmAbout::openFor(*this)) {
        event->ignore();
        return;
    }
    if (m_session->holdClose()) {
        // The batch closes the window when it ends.
        event->ignore();
        return;
    }
    // A cancelled save closes the window all the same; a failed one keeps it, or the slots the user
    // wanted saved would be gone, and so does one that could not store some of them.
    const ExitOutcome outcome = runExitCheck(*this, *this, host(), Texts::listFile(), &m_loaded);
    if (outcome == ExitOutcome::SaveFailed || outcome == ExitOutcome::SavePartial) {
        event->ignore();
        return;
    }
    event->accept();
}
