#include "Artwork.h"
#include "Form1.h"
#include "ProgramPlaces.h"
#include "ui/DesktopHost.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Mavelor"));
    app.setWindowIcon(Artwork::programIcon());
    // Lets the desktop match the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(ProgramPlaces::applicationId());

    DesktopHost host;
    Form1 form(host);
    host.setDialogParent(&form);
    form.start();
    return app.exec();
}
