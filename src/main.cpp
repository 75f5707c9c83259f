#include "Artwork.h"
#include "FileCopy.h"
#include "Form1.h"
#include "ProgramPlaces.h"
#include "Texts.h"
#include "ui/DesktopHost.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Before any thread: the copies need the umask, and reading it may mean setting it.
    rememberProcessUmask();
    // The application's name and version are set as it is made (windows/Texts.cpp).
    QApplication app(argc, argv);
    app.setWindowIcon(Artwork::programIcon());
    // Lets the desktop match the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(ProgramPlaces::applicationId());

    DesktopHost host(Texts::answers());
    Form1 form(host);
    host.setDialogParent(&form);
    form.start();
    return app.exec();
}
