#include "Artwork.h"
#include "FileCopy.h"
#include "Form1.h"
#include "ProgramPlaces.h"
#include "Texts.h"
#include "Trash.h"
#include "ui/DesktopHost.h"

#include <QApplication>
#include <QStandardPaths>

#include <algorithm>

int main(int argc, char* argv[])
{
    // Before any thread: the copies need the umask, and reading it may mean setting it.
    rememberProcessUmask();
    // The application's name and version are set as it is made (windows/Texts.cpp).
    QApplication app(argc, argv);
    setTrashDataHome(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    app.setWindowIcon(Artwork::programIcon());
    // Lets the desktop match the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(ProgramPlaces::applicationId());

    DesktopHost host(Texts::answers());
    Form1 form(host);
    // The number of workers side by side may be set for the whole run of the program (tests, benches,
    // a slow disk that prefers one).
    bool workersGiven = false;
    const int workers = qEnvironmentVariableIntValue("MAVELOR_BATCH_WORKERS", &workersGiven);
    if (workersGiven && workers > 0)
        form.batchOptions.workers = std::min(workers, 64);
    host.setDialogParent(&form);
    form.start();
    return app.exec();
}
