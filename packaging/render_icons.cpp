// Renders the program's flag, as the windows draw it, into the PNG files of the icon theme.
// Usage: mavelor-render-icons OUTPUT_FOLDER SIZE...
// Writes OUTPUT_FOLDER/<size>x<size>/apps/<application id>.png for each size.
#include "Artwork.h"
#include "ProgramPlaces.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Runs during the build, where there may be no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: mavelor-render-icons OUTPUT_FOLDER SIZE...\n");
        return 2;
    }
    const QDir out(args[1]);
    for (int i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "bad size: %s\n", qPrintable(args[i]));
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file =
            out.filePath(folder + u'/' + ProgramPlaces::applicationId() + QStringLiteral(".png"));
        if (!out.mkpath(folder) || !Artwork::flag(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
