#include "Artwork.h"
#include "Form1.h"
#include "ui/DesktopHost.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Mavelor"));
    app.setWindowIcon(Artwork::programIcon());

    DesktopHost host;
    Form1 form(host);
    host.setDialogParent(&form);
    form.start();
    return app.exec();
}
