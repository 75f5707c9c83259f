#include "DriveList.h"

#include "MediumKind.h"
#include "MountTable.h"
#include "NativeName.h"

#include <QDir>
#include <QSignalBlocker>

#include <unistd.h>

namespace {
// Mounts a user browses: not the kernel's own, not the system's. A share is listed without a look at
// it, since its server may not answer; a local folder only when it can be read.
bool isBrowsable(const Mount& mount)
{
    static const QByteArray pseudo[] = {
        "proc",       "sysfs",    "devpts", "cgroup",   "cgroup2",    "mqueue",    "debugfs",     "tracefs",
        "securityfs", "pstore",   "bpf",    "configfs", "fusectl",    "hugetlbfs", "binfmt_misc", "nsfs",
        "autofs",     "devtmpfs", "ramfs",  "efivarfs", "rpc_pipefs", "selinuxfs"};
    const QString root = NativeName::decode(mount.point);
    if (root == QLatin1String("/"))
        return true;
    for (const QByteArray& type : pseudo) {
        if (mount.type == type)
            return false;
    }
    for (const char* system : {"/proc", "/sys", "/dev", "/run", "/boot/efi"}) {
        const QString prefix = QString::fromLatin1(system);
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/')))
            return root.startsWith(QLatin1String("/run/media/"));
    }
    // Any FUSE file system may stop answering with its daemon: only a kernel's local one is looked at.
    if (mediumKindOfType(mount.type) == MediumKind::Network || mount.type.startsWith("fuse"))
        return true;
    return ::access(mount.point.constData(), R_OK | X_OK) == 0;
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
    for (const Mount& mount : MountTable::mounts()) {
        const QString root = NativeName::decode(mount.point);
        if (isBrowsable(mount) && !mounts.contains(root))
            mounts.push_back(root);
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
