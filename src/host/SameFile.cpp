#include "SameFile.h"

#include "CopyInternals.h"
#include "MediumKind.h"
#include "NativeName.h"

#include <dirent.h>
#include <sys/stat.h>

using FileIo::folderOf;
using FileIo::identityOf;
using FileIo::stampOf;

namespace {
// On a medium that ignores letter case (FAT), PHOTO0013.JPG and photo0013.jpg in one folder are one
// entry, and FUSE file systems may even give the two spellings different inode numbers. The target's
// name leads to the source itself when both are in one folder, differ only in letter case, and no
// entry of the folder is spelled exactly as the target: then the only entry it can lead to is the
// source's. Looked at only when the target's name turned out to be taken.
bool sameEntryByCase(const QByteArray& source, const QByteArray& target)
{
    const QByteArray sourceBase = source.mid(source.lastIndexOf('/') + 1);
    const QByteArray targetBase = target.mid(target.lastIndexOf('/') + 1);
    if (sourceBase == targetBase ||
        NativeName::decode(sourceBase).compare(NativeName::decode(targetBase), Qt::CaseInsensitive) != 0)
        return false;
    struct stat a;
    struct stat b;
    const QByteArray folder = folderOf(target);
    if (::stat(folderOf(source).constData(), &a) != 0 || ::stat(folder.constData(), &b) != 0 ||
        identityOf(a) != identityOf(b))
        return false;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool spelled = false;
    while (const dirent* entry = ::readdir(dir))
        spelled = spelled || targetBase == entry->d_name;
    ::closedir(dir);
    return !spelled;
}
} // namespace

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat st;
    if (::stat(NativeName::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

std::optional<FileStamp> fileStamp(const QString& path)
{
    struct stat st;
    if (::lstat(NativeName::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

std::optional<FileStamp> contentStamp(const QString& path)
{
    struct stat st;
    if (::stat(NativeName::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

bool isUnchanged(const FileStamp& was, const FileStamp& now, const QString& path, bool held)
{
    if (now.size != was.size || now.mtimeNs != was.mtimeNs || now.id.device != was.id.device)
        return false;
    return now.id.inode == was.id.inode ||
           (!held && stampsUnsteadyOn(now.id.device, NativeName::encode(path)));
}

bool isSameFile(const QString& source, const QString& target)
{
    const QByteArray sourceName = NativeName::encode(source);
    const QByteArray targetName = NativeName::encode(target);
    struct stat st;
    struct stat named;
    // Only a name that leads somewhere: on a medium that keeps letter case apart, another spelling
    // that does not exist is no entry of the source.
    return ::stat(sourceName.constData(), &st) == 0 && ::lstat(targetName.constData(), &named) == 0 &&
           sameness(sourceName, st, targetName) != Sameness::None;
}

Sameness sameness(const QByteArray& sourceName, const struct stat& source, const QByteArray& targetName)
{
    if (sameEntry(sourceName, targetName))
        return Sameness::Entry;
    // Before the identity: the kernel's vfat gives both spellings one inode, yet they are one entry.
    if (sameEntryByCase(sourceName, targetName))
        return Sameness::Spelling;
    return leadsTo(targetName, identityOf(source)) ? Sameness::Link : Sameness::None;
}

bool sameEntry(const QByteArray& a, const QByteArray& b)
{
    if (a == b)
        return true;
    if (QByteArrayView(a).sliced(a.lastIndexOf('/') + 1) != QByteArrayView(b).sliced(b.lastIndexOf('/') + 1))
        return false;
    struct stat x;
    struct stat y;
    return ::stat(folderOf(a).constData(), &x) == 0 && ::stat(folderOf(b).constData(), &y) == 0 &&
           identityOf(x) == identityOf(y);
}

bool leadsTo(const QByteArray& name, const FileIdentity& id, bool follow)
{
    struct stat st;
    return (follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) == 0 &&
           identityOf(st) == id;
}

bool isSecondLink(const QByteArray& name, const FileIdentity& id)
{
    struct stat st;
    return ::lstat(name.constData(), &st) == 0 && identityOf(st) == id && st.st_nlink > 1;
}

bool stillShows(const FileStamp& was, const FileStamp& now, const QByteArray& name)
{
    if (now.id.device != was.id.device || now.size != was.size)
        return false;
    if (now.id.inode == was.id.inode)
        return true;
    return mediumKindOn(now.id.device, name) == MediumKind::Network && now.mtimeNs == was.mtimeNs;
}
