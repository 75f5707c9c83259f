#include "ProgramPlaces.h"

#include "NativeName.h"
#include "Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

// The build passes the install layout; these are the defaults of a plain <prefix>/bin + <prefix>/share.
#ifndef MAVELOR_BIN_DIR_NAME
#define MAVELOR_BIN_DIR_NAME "bin"
#endif
#ifndef MAVELOR_DATA_FROM_BIN
#define MAVELOR_DATA_FROM_BIN "../share/mavelor"
#endif
#ifndef MAVELOR_APP_ID
#define MAVELOR_APP_ID "org.example.mavelor"
#endif

QString ProgramPlaces::listFileName()
{
    return QStringLiteral("mavelor.ini");
}

QString ProgramPlaces::manualFileName()
{
    return QStringLiteral("readme.txt");
}

namespace {
// Any entry counts, a dangling link too: whoever put it there meant the copy to be portable.
bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString withoutTrailingSeparators(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(QDir::separator())))
        folder.chop(1);
    return folder;
}
} // namespace

QString ProgramPlaces::applicationId()
{
    return QStringLiteral(MAVELOR_APP_ID);
}

QString ProgramPlaces::configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString ProgramPlaces::installedDataFolder(const QString& programFolder)
{
    const QString folder = withoutTrailingSeparators(programFolder);
    if (folder.isEmpty() || QFileInfo(folder).fileName() != QLatin1String(MAVELOR_BIN_DIR_NAME))
        return QString();
    const QString data = QDir::cleanPath(folder + u'/' + QLatin1String(MAVELOR_DATA_FROM_BIN));
    if (!QFileInfo(Paths::inFolder(data, ProgramPlaces::manualFileName())).isFile())
        return QString();
    return QDir::toNativeSeparators(data);
}

ProgramPlaces::Places ProgramPlaces::decide(const QString& programFolder, const QString& configFolder)
{
    Places places{programFolder, programFolder, false};
    const QString data = installedDataFolder(programFolder);
    if (data.isEmpty())
        return places;
    // The installed manual is the right one even when a list file beside the program makes it portable:
    // nothing installs a manual into bin.
    places.manualFolder = data;
    if (!entryExists(Paths::inFolder(programFolder, ProgramPlaces::listFileName())) &&
        !configFolder.isEmpty()) {
        places.listFileFolder = withoutTrailingSeparators(configFolder);
        places.installed = true;
    }
    return places;
}

Result ProgramPlaces::prepareListFile(const QString& fileName, const QString& configFolder)
{
    if (configFolder.isEmpty())
        return Result::success();
    const QString folder = QFileInfo(fileName).absolutePath();
    if (QDir::cleanPath(folder) != QDir::cleanPath(QFileInfo(configFolder).absoluteFilePath()))
        return Result::success();
    // QDir::mkpath gives no reason; the user is told why the save failed.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(NativeName::encode(folder).toStdString()),
                                        error);
    if (error)
        return Result::failure(Fault::System, error.value(), folder,
                               QString::fromLocal8Bit(error.message().c_str()));
    return Result::success();
}
