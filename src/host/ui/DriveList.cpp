#include "DriveList.h"

#include <QDir>
#include <QSignalBlocker>
#include <QStorageInfo>

namespace {
bool isBrowsable(const QStorageInfo& volume)
{
    static const QByteArray pseudo[] = {
        "proc",       "sysfs",    "devpts", "cgroup",   "cgroup2",    "mqueue",    "debugfs",     "tracefs",
        "securityfs", "pstore",   "bpf",    "configfs", "fusectl",    "hugetlbfs", "binfmt_misc", "nsfs",
        "autofs",     "devtmpfs", "ramfs",  "efivarfs", "rpc_pipefs", "selinuxfs"};
    if (!volume.isValid() || !volume.isReady())
        return false;
    const QString root = volume.rootPath();
    if (root == QLatin1String("/"))
        return true;
    for (const QByteArray& type : pseudo) {
        if (volume.fileSystemType() == type)
            return false;
    }
    for (const char* system : {"/proc", "/sys", "/dev", "/run", "/boot/efi"}) {
        const QString prefix = QString::fromLatin1(system);
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/')))
            return root.startsWith(QLatin1String("/run/media/"));
    }
    return QDir(root).isReadable();
}

bool holds(const QString& mount, const QString& path)
{
    if (mount == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mount || path.startsWith(mount + QLatin1Char('/'));
}
} // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    reloadDrives();
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::driveChanged);
}

QString DriveList::drive() const
{
    return currentText();
}

void DriveList::reloadDrives()
{
    const QSignalBlocker blocker(this);
    const QString current = drive();
    QStringList mounts;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (isBrowsable(volume) && !mounts.contains(volume.rootPath()))
            mounts.push_back(volume.rootPath());
    }
    if (!mounts.contains(QStringLiteral("/")))
        mounts.push_back(QStringLiteral("/"));
    mounts.sort();
    clear();
    addItems(mounts);
    const int index = findText(current.isEmpty() ? QStringLiteral("/") : current);
    setCurrentIndex(index >= 0 ? index : 0);
}

bool DriveList::setDrive(const QString& fullPath)
{
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(fullPath));
    int best = -1;
    for (int i = 0; i < count(); ++i) {
        if (holds(itemText(i), path) && (best < 0 || itemText(i).size() > itemText(best).size()))
            best = i;
    }
    if (best < 0)
        return false;
    setCurrentIndex(best); // raises driveChanged only when the drive really changes
    return true;
}

void DriveList::showPopup()
{
    // Drives come and go; offer the ones mounted now.
    reloadDrives();
    QComboBox::showPopup();
}
