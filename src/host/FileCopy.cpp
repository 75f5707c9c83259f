#include "FileCopy.h"

#include "ContentHash.h"
#include "CopyInternals.h"
#include "DataPump.h"
#include "EngineHooks.h"
#include "MediumKind.h"
#include "NativeName.h"
#include "NewFile.h"
#include "NoReplace.h"
#include "Trash.h"

#include <QtGlobal>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using FileIo::Descriptor;
using FileIo::folderOf;
using FileIo::stampOf;
using FileIo::temporaryName;

namespace {
// How often an existing file may be found at the name again (another writer) before giving up.
constexpr int ClaimAttempts = 8;

FileResult failed(int error)
{
    return Result::systemFailure(error);
}

FileResult notRegular(mode_t mode)
{
    return S_ISDIR(mode) ? Result::systemFailure(EISDIR) : Result::failure(Fault::NotRegular);
}

// A file that is under the target's name now: what it is there, and the file that made way for it.
// Every copy and move that arrives is recorded here; `outcome` fails only where the file arrived
// but the move cannot finish (its source stays).
FileResult arrived(const FileStamp& written, const TrashEntry& trashed = {},
                   const Result& outcome = Result::success())
{
    FileResult result(outcome);
    result.written = written;
    result.trashed = trashed;
    return result;
}

// A result that does not name a file that made way gets the one this call put in the Trash.
FileResult withTrashed(FileResult result, const TrashEntry& trashed)
{
    if (result.trashed.isEmpty())
        result.trashed = trashed;
    return result;
}

// What a name leads to now (not followed), if anything.
std::optional<FileStamp> stampAt(const QByteArray& name)
{
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

// The file at the target's name that a Replace may replace: the one there as the call begins, and
// only if it is the file the caller judged replaceable (another batch may have put its own new file
// there since).
std::optional<FileStamp> replaceableAt(const QByteArray& target, ExistingTarget existing,
                                       const std::optional<FileIdentity>& judged)
{
    if (existing != ExistingTarget::Replace)
        return std::nullopt;
    const std::optional<FileStamp> now = stampAt(target);
    if (now && judged && !(now->id == *judged))
        return std::nullopt;
    return now;
}

// The stamp of a file renamed to `name` (st: before), as the medium shows it now: a FUSE file
// system may set the time at rename. Where the name no longer shows that file, the old stamp, which
// undo then finds changed.
FileStamp stampAfterRename(const QByteArray& name, const struct stat& st)
{
    // Local file systems keep the stamp through a rename: no second look per file there.
    if (!stampsUnsteadyOn(st.st_dev, name))
        return stampOf(st);
    const std::optional<FileStamp> now = stampAt(name);
    return now && now->id == stampOf(st).id && now->size == st.st_size ? *now : stampOf(st);
}

// Two spellings of one folder entry: the same name in one folder, however the folder is written.
bool sameEntry(const QByteArray& a, const QByteArray& b)
{
    if (a == b)
        return true;
    if (QByteArrayView(a).sliced(a.lastIndexOf('/') + 1) != QByteArrayView(b).sliced(b.lastIndexOf('/') + 1))
        return false;
    struct stat x;
    struct stat y;
    return ::stat(folderOf(a).constData(), &x) == 0 && ::stat(folderOf(b).constData(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// The existing file at the name goes to the Trash (or is replaced, or refused) so that the name
// can be claimed again. Returns an empty result to go on, or the failure.
std::optional<FileResult> makeWay(const QString& target, ExistingTarget existing, TrashEntry& trashed)
{
    if (existing == ExistingTarget::Refuse)
        return FileResult(Result::failure(Fault::NameTaken, EEXIST));
    // A folder of that name is never taken away for a file.
    struct stat st;
    if (::lstat(NativeName::encode(target).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return FileResult(Result::failure(Fault::FolderAtName, EISDIR));
    const FileResult result = moveToTrash(target);
    // Deleted meanwhile (by another computer, on a share): nothing stands at the name any more.
    if (alreadyGone(result)) {
        // A share's client may still hold the name in its cache, and the claim would find it taken
        // there. An open that the server answers "no such file" makes the kernel forget it. Only on a
        // share: elsewhere the name is gone for good, and opening whatever came there is not ours to do.
        const QByteArray name = NativeName::encode(target);
        if (mediumKindOf(name) == MediumKind::Network) {
            const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
        return std::nullopt;
    }
    if (!result.ok())
        return FileResult(result.because(Fault::NotReplaced));
    trashed = result.trashed;
    return std::nullopt;
}

bool sameFile(const QByteArray& name, const struct stat& source)
{
    struct stat st;
    return ::lstat(name.constData(), &st) == 0 && st.st_dev == source.st_dev && st.st_ino == source.st_ino;
}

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
        a.st_dev != b.st_dev || a.st_ino != b.st_ino)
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

// How the name `target` leads to the source itself, if it does: the one decision behind
// isSameFile(), made where a name turned out to be taken. source: what the source's name leads to.
enum class Sameness
{
    None,
    Entry,    // the very same folder entry, however the path is written: no name may go
    Spelling, // the source's entry under another letter case, where case is ignored
    Link,     // another name of the same file (a hard link)
};

Sameness sameness(const QByteArray& sourceName, const struct stat& source, const QByteArray& targetName)
{
    if (sameEntry(sourceName, targetName))
        return Sameness::Entry;
    // Before the identity: the kernel's vfat gives both spellings one inode, yet they are one entry.
    if (sameEntryByCase(sourceName, targetName))
        return Sameness::Spelling;
    return sameFile(targetName, source) ? Sameness::Link : Sameness::None;
}

// The target's name leads to the source: nothing written, the source stamped.
FileResult sameAsSource(const FileStamp& source, const TrashEntry& trashed = {})
{
    FileResult result = arrived(source, trashed);
    result.same = true;
    result.sourceRead = source;
    return result;
}

// Whether the file at `name` (not followed) is still the one stamped `was`, held open since by the caller.
bool unchangedAt(const QByteArray& name, const FileStamp& was)
{
    const std::optional<FileStamp> now = stampAt(name);
    return now && isUnchanged(was, *now, NativeName::decode(name), true);
}

FileResult cancelled()
{
    return Result::failure(Fault::Cancelled, ECANCELED);
}

// Copies the open source `in` (stat st) to target: the whole copy from the new file to its name.
// readBack: where given, the copy must be durable; it is read back from the medium before it takes the
// name (the hook called first), and where it differs from what was read of the source it goes.
// hold: where given, keeps the new file held after the return, for the caller's own check of the name.
// replaceable: with ExistingTarget::Replace, the file at the name that may be replaced (see
// replaceableAt); any other goes to the Trash.
FileResult copyOpen(int in, const struct stat& st, const QByteArray& sourceName, const QString& target,
                    ExistingTarget existing, std::optional<FileStamp> replaceable,
                    const CopyProgress& progress, const NewFile::Keep& keep,
                    const ReadBackHook* readBack = nullptr, Descriptor* hold = nullptr,
                    bool unnamedAllowed = true)
{
    const QByteArray targetName = NativeName::encode(target);
    NewFile file(targetName);
    // Created with the source's permission bits; only where the umask takes some away, or special
    // bits are set, do they need setting again.
    // A full medium may say so in other words (fusefat): said as full.
    const auto written = [&](int error) { return failed(errorOfFullMedium(error, folderOf(targetName))); };
    if (const int error = file.create(st.st_mode & 0777, unnamedAllowed))
        return written(error);

    std::optional<ContentHasher> read;
    if (readBack)
        read.emplace();
    const PumpResult pumped = pumpData(in, file.fd(), st, progress, read ? &*read : nullptr);
    if (pumped.error)
        return pumped.cancelled ? cancelled() : written(pumped.error);
    file.setMetadata(in, st, keep);
    if (const int error = file.finish(keep.durable))
        return written(error);
    if (read) {
        if (*readBack)
            (*readBack)(file.openingName());
        ContentHasher back;
        const PumpResult checked = file.readBack(back, progress, pumped.done);
        if (checked.error)
            return checked.cancelled ? cancelled() : failed(checked.error);
        // The temporary goes with `file`; nothing took the name.
        if (back.result() != read->result())
            return Result::failure(Fault::ReadBackMismatch);
    }

    TrashEntry trashed;
    if (const auto& claiming = engineHooks().claiming)
        claiming(target);
    int error = file.claim();
    for (int attempt = 0; error == EEXIST && attempt < ClaimAttempts; ++attempt) {
        // The name's file and the source are one (a hard link, or letter case where it is ignored):
        // its content is there already.
        if (sameness(sourceName, st, targetName) != Sameness::None)
            return sameAsSource(stampOf(st));
        if (replaceable) {
            error = file.replace(*replaceable);
            if (error != EEXIST)
                break;
            // Another file took the name meanwhile: it goes to the Trash as any other would.
            replaceable.reset();
        }
        if (auto refused = makeWay(target, existing, trashed))
            return *refused;
        error = file.claim();
    }
    if (error == ENOLINK) {
        // No /proc and no capability to link an unnamed file: again as a named one.
        file.discard();
        return copyOpen(in, st, sourceName, target, existing, replaceable, progress, keep, readBack, hold,
                        false);
    }
    if (error)
        return withTrashed(failed(error), trashed);
    if (const auto& claimed = engineHooks().claimed)
        claimed(target);
    // Claimed: the name must hold what was written. Where another file has it already, this one is
    // no longer under its name and must not count as arrived.
    if ((error = file.checkClaimed()) != 0)
        return withTrashed(error == EEXIST ? Result::failure(Fault::NameTaken, EEXIST)
                                           : Result::systemFailure(error),
                           trashed);
    if (keep.durable) {
        if (const int syncError = file.syncFolder())
            return withTrashed(failed(syncError), trashed);
    }
    if (hold)
        file.handOver(*hold);
    FileResult done = arrived(file.written(), trashed);
    done.sourceRead = stampOf(st);
    return done;
}

// Opens a source to copy: regular files only (a link is followed). Non-blocking only for the open
// itself: a named pipe put in the file's place must not hang the batch.
std::optional<FileResult> openSource(const QByteArray& name, Descriptor& in, struct stat& st)
{
    in.reset(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.get() < 0)
        return failed(errno);
    if (::fstat(in.get(), &st) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode))
        return notRegular(st.st_mode);
    return std::nullopt;
}

// The move that has to copy: the source goes only when the copy is on the disk, read back from it
// the same as the source (a file's only other copy is about to go; a link's file stays, so its copy
// is not read back), and the source's name still leads to the very file that was copied, unchanged.
FileResult copyThenRemove(const QByteArray& sourceName, const struct stat& link, const QString& target,
                          ExistingTarget existing, const std::optional<FileStamp>& replaceable,
                          const CopyProgress& progress, const ReadBackHook& beforeReadBack)
{
    Descriptor in;
    struct stat st;
    if (auto refused = openSource(sourceName, in, st))
        return *refused;
    const bool isLink = S_ISLNK(link.st_mode);
    // Holds the copy until the source is gone: what its name leads to is compared with it last.
    Descriptor copy;
    FileResult result = copyOpen(in.get(), st, sourceName, target, existing, replaceable, progress,
                                 NewFile::Keep{!isLink, true}, isLink ? nullptr : &beforeReadBack, &copy);
    result.readBack = !isLink && (result.ok() || result.fault == Fault::ReadBackMismatch);
    if (!result.ok())
        return result;
    const QByteArray targetName = NativeName::encode(target);
    if (result.same) {
        // The target's name leads to the source itself: nothing was copied. A selected link goes, as
        // in any move of a link; a file's name goes only where it is a second hard link (under
        // another letter case, or under the very same name, it is the one entry).
        struct stat named;
        const Sameness how = isLink ? Sameness::Link : sameness(sourceName, st, targetName);
        if (!sameEntry(sourceName, targetName) &&
            (isLink ? unchangedAt(sourceName, stampOf(link))
                    : how == Sameness::Link && ::lstat(targetName.constData(), &named) == 0 &&
                          named.st_dev == st.st_dev && named.st_ino == st.st_ino && named.st_nlink > 1) &&
            ::unlink(sourceName.constData()) == 0)
            result.same = false; // the source's name went: moved
        return result;
    }

    // The copy arrived but the source stays: both are kept and the copy is reported.
    const auto keepBoth = [&](const Result& why) {
        FileResult both = arrived(result.written, result.trashed, why);
        both.readBack = result.readBack;
        return both;
    };
    if (const auto& removing = engineHooks().removingSource)
        removing(NativeName::decode(sourceName));
    const Result changed = Result::failure(Fault::SourceChanged, EBUSY);
    struct stat now;
    if (::fstat(in.get(), &now) != 0 ||
        !isUnchanged(stampOf(st), stampOf(now), NativeName::decode(sourceName), true) ||
        !unchangedAt(sourceName, stampOf(link)))
        return keepBoth(changed);
    if (isLink) {
        // The link must still lead to the file that was copied.
        struct stat through;
        if (::stat(sourceName.constData(), &through) != 0 || through.st_dev != st.st_dev ||
            through.st_ino != st.st_ino)
            return keepBoth(changed);
    }
    // The copy must still be under its name: another batch on a medium where names are claimed by
    // looking first must not have taken it away meanwhile.
    if (stampAt(targetName) != std::optional<FileStamp>(result.written)) {
        FileResult taken = withTrashed(Result::failure(Fault::NameTaken, EEXIST), result.trashed);
        taken.readBack = result.readBack;
        return taken;
    }
    // Between these checks and the removal another program could still swap a file; no system call
    // removes a name only if it leads to a given file.
    if (::unlink(sourceName.constData()) != 0)
        return keepBoth(Result::failure(Fault::SourceNotRemoved, errno));
    return result;
}

// Gives the source the target's spelling where the two differ only in letter case: through a free
// temporary name, since a rename onto a name of the file itself cuts it short on some FUSE file
// systems (fusefat); both steps under the folder's lock, so that no other claim takes the name while
// it is free. 0 or the error, the source given its name back.
int renameCase(const QByteArray& sourceName, const QByteArray& targetName)
{
    const QByteArray folder = folderOf(targetName);
    const FolderClaimLock lock(folder);
    const QByteArray temp = temporaryName(folder);
    if (const int error = renameNoReplaceLocked(sourceName, temp))
        return error;
    if (const int error = renameNoReplaceLocked(temp, targetName)) {
        renameNoReplaceLocked(temp, sourceName);
        return error;
    }
    return 0;
}
} // namespace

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

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat st;
    if (::stat(NativeName::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

FileResult copyFile(const QString& source, const QString& target, ExistingTarget existing,
                    const CopyProgress& progress, const std::optional<FileIdentity>& replaceable)
{
    const std::optional<FileStamp> expected =
        replaceableAt(NativeName::encode(target), existing, replaceable);
    Descriptor in;
    struct stat st;
    const QByteArray sourceName = NativeName::encode(source);
    if (auto refused = openSource(sourceName, in, st))
        return *refused;
    return copyOpen(in.get(), st, sourceName, target, existing, expected, progress, NewFile::Keep{});
}

FileResult moveFile(const QString& source, const QString& target, ExistingTarget existing,
                    const CopyProgress& progress, const std::optional<FileIdentity>& judged,
                    const ReadBackHook& beforeReadBack)
{
    const QByteArray sourceName = NativeName::encode(source);
    const QByteArray targetName = NativeName::encode(target);
    std::optional<FileStamp> replaceable = replaceableAt(targetName, existing, judged);
    struct stat st;
    if (::lstat(sourceName.constData(), &st) != 0)
        return failed(errno);
    // As a copy and a delete would: the target gets the content, the link goes, and the file
    // it points to stays where it is. (One entry under both names: nothing to move, no name may go.)
    if (S_ISLNK(st.st_mode)) {
        if (sameEntry(sourceName, targetName))
            return sameAsSource(stampOf(st));
        return copyThenRemove(sourceName, st, target, existing, replaceable, progress, beforeReadBack);
    }
    // Only files: a folder or a pipe in a file's place is refused, as the copy refuses it.
    if (!S_ISREG(st.st_mode))
        return notRegular(st.st_mode);

    TrashEntry trashed;
    int error = 0;
    if (const auto& claiming = engineHooks().claiming)
        claiming(target);
    for (int attempt = 0; attempt <= ClaimAttempts; ++attempt) {
        // One call when nothing is in the way.
        if ((error = renameNoReplace(sourceName, targetName, st.st_dev)) != EEXIST)
            break;
        const Sameness how = sameness(sourceName, st, targetName);
        // One entry under both names (the name is taken by the source itself): no name may go.
        if (how == Sameness::Entry)
            return sameAsSource(stampOf(st), trashed);
        // One file under both names. Only the letter case changes: the new spelling.
        if (how == Sameness::Spelling) {
            if ((error = renameCase(sourceName, targetName)) != 0)
                return withTrashed(failed(error), trashed);
            break;
        }
        // Two hard links: a rename leaves both, and the source's name goes.
        if (how == Sameness::Link) {
            struct stat left;
            const bool second = ::lstat(sourceName.constData(), &left) == 0 && left.st_dev == st.st_dev &&
                                left.st_ino == st.st_ino && left.st_nlink > 1 && sameFile(targetName, st);
            if (second && ::unlink(sourceName.constData()) != 0)
                return withTrashed(failed(errno), trashed);
            const FileStamp now = stampAt(targetName).value_or(stampOf(st));
            return second ? arrived(now, trashed) : sameAsSource(now, trashed);
        }
        if (replaceable) {
            if ((error = replaceExpected(sourceName, targetName, *replaceable)) != EEXIST)
                break;
            // Another file took the name meanwhile: it goes to the Trash as any other would.
            replaceable.reset();
        }
        if (auto refused = makeWay(target, existing, trashed))
            return withTrashed(*refused, trashed);
    }
    if (error == 0)
        return arrived(stampAfterRename(targetName, st), trashed);
    // Another file system, or a rename the folder's permissions refuse: copy, then remove the
    // source where that is allowed (a source that cannot be removed stays and is reported).
    if (error == EXDEV || error == EACCES || error == EPERM)
        return withTrashed(
            copyThenRemove(sourceName, st, target, existing, replaceable, progress, beforeReadBack), trashed);
    return withTrashed(failed(error), trashed);
}
