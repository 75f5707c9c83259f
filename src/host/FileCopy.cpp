#include "FileCopy.h"

#include "ContentHash.h"
#include "CopyInternals.h"
#include "DataPump.h"
#include "EngineHooks.h"
#include "MediumKind.h"
#include "NativeName.h"
#include "NewFile.h"
#include "NoReplace.h"
#include "SameFile.h"
#include "TemporaryName.h"
#include "Trash.h"

#include <QtGlobal>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using FileIo::Descriptor;
using FileIo::folderOf;
using FileIo::identityOf;
using FileIo::stampOf;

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
    if (now && judged && now->id != *judged)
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
    return now && stillShows(stampOf(st), *now, name) ? *now : stampOf(st);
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

// What a copy or a move is made of: the source, as its name led (for a copy: the open file, `fd`).
struct SourceFile
{
    QByteArray name;
    struct stat st;
    int fd = -1;
};

// The target's name, what becomes of a file found there, and the one that made way for it so far.
struct TargetClaim
{
    QString path;
    QByteArray name;
    ExistingTarget existing;
    // With ExistingTarget::Replace, the file at the name that may be replaced (see replaceableAt);
    // any other goes to the Trash.
    std::optional<FileStamp> replaceable;
    TrashEntry trashed;

    TargetClaim(const QString& target, ExistingTarget how, const std::optional<FileIdentity>& judged)
        : path(target), name(NativeName::encode(target)), existing(how),
          replaceable(replaceableAt(name, how, judged))
    {
    }
};

// Gives the target's name to what stands ready for it (a new file, or the source renamed): claim()
// never replaces; replace() replaces only the expected file; check(), where given, looks after the
// claim that the name holds what was written. Each returns 0 or the error (EEXIST: the name is taken).
struct Claimant
{
    std::function<int()> claim;
    std::function<int(const FileStamp& expected)> replace;
    std::function<int()> check;
};

struct Claimed
{
    int error = 0;                     // of the last claim: 0 when the name is ours
    Sameness same = Sameness::None;    // the name leads to the source itself: nothing was claimed
    std::optional<FileResult> failure; // neither claimed nor the source's: why
};

// The one claim of a target's name. Without replacing; where the name is taken, the file there makes
// way as the target says (or is replaced, while it is the expected one), and the name is claimed
// again, as often as another writer takes it first, up to ClaimAttempts times.
Claimed claimName(TargetClaim& target, const SourceFile& source, const Claimant& claimant)
{
    if (const auto& claiming = engineHooks().claiming)
        claiming(target.path);
    int error = claimant.claim();
    for (int attempt = 0; error == EEXIST && attempt < ClaimAttempts; ++attempt) {
        // The name's file and the source are one (a hard link, or letter case where it is ignored).
        if (const Sameness how = sameness(source.name, source.st, target.name); how != Sameness::None)
            return {0, how, std::nullopt};
        if (target.replaceable) {
            if ((error = claimant.replace(*target.replaceable)) != EEXIST)
                break;
            // Another file took the name meanwhile: it goes to the Trash as any other would.
            target.replaceable.reset();
        }
        if (auto refused = makeWay(target.path, target.existing, target.trashed))
            return {EEXIST, Sameness::None, withTrashed(*refused, target.trashed)};
        error = claimant.claim();
    }
    if (error == 0 && claimant.check) {
        if (const auto& claimed = engineHooks().claimed)
            claimed(target.path);
        // Where another file has the name already, ours is no longer under it and has not arrived.
        if (const int taken = claimant.check())
            return {taken, Sameness::None,
                    withTrashed(taken == EEXIST ? Result::failure(Fault::NameTaken, EEXIST)
                                                : Result::systemFailure(taken),
                                target.trashed)};
    }
    if (error != 0)
        return {error, Sameness::None, withTrashed(failed(error), target.trashed)};
    return {};
}

// How a copy is made: what it keeps, whether it is read back from the medium before it takes the
// name (then it is durable), and, where `hold` is given, the new file held after the return for
// the caller's own last look at the name.
struct CopyWay
{
    const CopyProgress& progress;
    NewFile::Keep keep;
    bool readBack = false;
    Descriptor* hold = nullptr;
};

// Writes the open source into the new file: its data and metadata, and where asked on the disk and
// read back from it the same as what was read of the source. A failure, or nothing.
std::optional<FileResult> writeCopy(NewFile& file, const SourceFile& source, const CopyWay& way, bool unnamed)
{
    // A full medium may say so in other words (fusefat): said as full.
    const auto written = [&](int error) { return failed(errorOfFullMedium(error, file.folder())); };
    // Created with the source's permission bits; only where the umask takes some away, or special
    // bits are set, do they need setting again.
    if (const int error = file.create(source.st.st_mode & 0777, unnamed))
        return written(error);
    std::optional<ContentHasher> read;
    if (way.readBack)
        read.emplace();
    const PumpResult pumped =
        pumpData(source.fd, file.fd(), source.st, way.progress, read ? &*read : nullptr);
    if (pumped.error)
        return pumped.cancelled ? cancelled() : written(pumped.error);
    file.setMetadata(source.fd, source.st, way.keep);
    if (const int error = file.finish(way.keep.durable))
        return written(error);
    if (!read)
        return std::nullopt;
    if (const auto& readingBack = engineHooks().readingBack)
        readingBack(file.openingName());
    ContentHasher back;
    const PumpResult checked = file.readBack(back, way.progress, pumped.done);
    if (checked.error)
        return checked.cancelled ? cancelled() : failed(checked.error);
    // The temporary goes with `file`; nothing took the name.
    if (back.result() != read->result())
        return FileResult(Result::failure(Fault::ReadBackMismatch));
    return std::nullopt;
}

// Copies the open source to the target: the whole copy from the new file to its name.
FileResult copyOpen(const SourceFile& source, TargetClaim& target, const CopyWay& way)
{
    // An unnamed file first; where this process can give it no name (no /proc and no capability to
    // link it: ENOLINK), the copy is made again as a named one.
    for (const bool unnamed : {true, false}) {
        NewFile file(target.name);
        if (auto failure = writeCopy(file, source, way, unnamed))
            return withTrashed(*failure, target.trashed);
        const Claimant claimant{[&] { return file.claim(); },
                                [&](const FileStamp& expected) { return file.replace(expected); },
                                [&] { return file.checkClaimed(); }};
        const Claimed claimed = claimName(target, source, claimant);
        // The name's file and the source are one: its content is there already.
        if (claimed.same != Sameness::None)
            return sameAsSource(stampOf(source.st), target.trashed);
        if (claimed.error == ENOLINK && unnamed)
            continue;
        if (claimed.failure)
            return *claimed.failure;
        if (way.keep.durable) {
            if (const int syncError = file.syncFolder())
                return withTrashed(failed(syncError), target.trashed);
        }
        if (way.hold)
            file.handOver(*way.hold);
        FileResult done = arrived(file.written(), target.trashed);
        done.sourceRead = stampOf(source.st);
        return done;
    }
    return withTrashed(failed(ENOLINK), target.trashed);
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

// A move by copy whose target's name led to the source itself: nothing was copied. A selected link
// goes, as in any move of a link; a file's name goes only where it is a second hard link (under
// another letter case, or under the very same name, it is the one entry).
FileResult copiedOntoItself(FileResult result, const SourceFile& source, const struct stat& link,
                            const QByteArray& targetName)
{
    const bool isLink = S_ISLNK(link.st_mode);
    const bool goes = isLink ? unchangedAt(source.name, stampOf(link))
                             : sameness(source.name, source.st, targetName) == Sameness::Link &&
                                   isSecondLink(targetName, identityOf(source.st));
    if (!sameEntry(source.name, targetName) && goes && ::unlink(source.name.constData()) == 0)
        result.same = false; // the source's name went: moved
    return result;
}

// The copy of a move arrived: the source goes only while its name still leads to the very file that
// was copied, unchanged, and the copy is still under its name. Else both stay and the copy is reported.
FileResult removeSource(const SourceFile& source, const struct stat& link, const QByteArray& targetName,
                        const FileResult& result)
{
    const auto keepBoth = [&](const Result& why) {
        FileResult both = arrived(result.written, result.trashed, why);
        both.readBack = result.readBack;
        return both;
    };
    if (const auto& removing = engineHooks().removingSource)
        removing(NativeName::decode(source.name));
    const Result changed = Result::failure(Fault::SourceChanged, EBUSY);
    struct stat now;
    if (::fstat(source.fd, &now) != 0 ||
        !isUnchanged(stampOf(source.st), stampOf(now), NativeName::decode(source.name), true) ||
        !unchangedAt(source.name, stampOf(link)))
        return keepBoth(changed);
    // A link must still lead to the file that was copied.
    if (S_ISLNK(link.st_mode) && !leadsTo(source.name, identityOf(source.st), true))
        return keepBoth(changed);
    // The copy must still be under its name: another batch on a medium where names are claimed by
    // looking first must not have taken it away meanwhile.
    const std::optional<FileStamp> named = stampAt(targetName);
    if (!named || !stillShows(result.written, *named, targetName)) {
        FileResult taken = withTrashed(Result::failure(Fault::NameTaken, EEXIST), result.trashed);
        taken.readBack = result.readBack;
        return taken;
    }
    // Between these checks and the removal another program could still swap a file; no system call
    // removes a name only if it leads to a given file.
    if (::unlink(source.name.constData()) != 0)
        return keepBoth(Result::failure(Fault::SourceNotRemoved, errno));
    return result;
}

// The move that has to copy: the source goes only when the copy is on the disk, read back from it
// the same as the source (a file's only other copy is about to go; a link's file stays, so its copy
// is not read back), and the source's name still leads to the very file that was copied, unchanged.
FileResult copyThenRemove(const QByteArray& sourceName, const struct stat& link, TargetClaim& target,
                          const CopyProgress& progress)
{
    Descriptor in;
    SourceFile source{sourceName, {}, -1};
    if (auto refused = openSource(sourceName, in, source.st))
        return *refused;
    source.fd = in.get();
    const bool isLink = S_ISLNK(link.st_mode);
    // Holds the copy until the source is gone: what its name leads to is compared with it last.
    Descriptor copy;
    FileResult result =
        copyOpen(source, target, CopyWay{progress, NewFile::Keep{!isLink, true}, !isLink, &copy});
    result.readBack = !isLink && (result.ok() || result.fault == Fault::ReadBackMismatch);
    if (!result.ok())
        return result;
    if (result.same)
        return copiedOntoItself(result, source, link, target.name);
    return removeSource(source, link, target.name, result);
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

// A rename whose target's name led to the source itself.
FileResult renamedOntoItself(Sameness how, const SourceFile& source, const TargetClaim& target)
{
    // One entry under both names (the name is taken by the source itself): no name may go.
    if (how == Sameness::Entry)
        return sameAsSource(stampOf(source.st), target.trashed);
    // One file under both names. Only the letter case changes: the new spelling.
    if (how == Sameness::Spelling) {
        if (const int error = renameCase(source.name, target.name))
            return withTrashed(failed(error), target.trashed);
        return arrived(stampAfterRename(target.name, source.st), target.trashed);
    }
    // Two hard links: a rename leaves both, and the source's name goes.
    const FileIdentity id = identityOf(source.st);
    const bool second = isSecondLink(source.name, id) && leadsTo(target.name, id);
    if (second && ::unlink(source.name.constData()) != 0)
        return withTrashed(failed(errno), target.trashed);
    const FileStamp now = stampAt(target.name).value_or(stampOf(source.st));
    return second ? arrived(now, target.trashed) : sameAsSource(now, target.trashed);
}
} // namespace

FileResult copyFile(const QString& source, const QString& target, ExistingTarget existing,
                    const CopyProgress& progress, const std::optional<FileIdentity>& replaceable)
{
    TargetClaim claim(target, existing, replaceable);
    Descriptor in;
    SourceFile file{NativeName::encode(source), {}, -1};
    if (auto refused = openSource(file.name, in, file.st))
        return *refused;
    file.fd = in.get();
    return copyOpen(file, claim, CopyWay{progress, NewFile::Keep{}});
}

FileResult moveFile(const QString& source, const QString& target, ExistingTarget existing,
                    const CopyProgress& progress, const std::optional<FileIdentity>& judged)
{
    TargetClaim claim(target, existing, judged);
    SourceFile file{NativeName::encode(source), {}, -1};
    if (::lstat(file.name.constData(), &file.st) != 0)
        return failed(errno);
    // As a copy and a delete would: the target gets the content, the link goes, and the file
    // it points to stays where it is. (One entry under both names: nothing to move, no name may go.)
    if (S_ISLNK(file.st.st_mode)) {
        if (sameEntry(file.name, claim.name))
            return sameAsSource(stampOf(file.st));
        return copyThenRemove(file.name, file.st, claim, progress);
    }
    // Only files: a folder or a pipe in a file's place is refused, as the copy refuses it.
    if (!S_ISREG(file.st.st_mode))
        return notRegular(file.st.st_mode);

    const Claimant rename{
        [&] { return renameNoReplace(file.name, claim.name, file.st.st_dev); },
        [&](const FileStamp& expected) { return replaceExpected(file.name, claim.name, expected); },
        {}};
    const Claimed claimed = claimName(claim, file, rename);
    if (claimed.same != Sameness::None)
        return renamedOntoItself(claimed.same, file, claim);
    if (claimed.error == 0)
        return arrived(stampAfterRename(claim.name, file.st), claim.trashed);
    // Another file system, or a rename the folder's permissions refuse: copy, then remove the
    // source where that is allowed (a source that cannot be removed stays and is reported).
    if (claimed.error == EXDEV || claimed.error == EACCES || claimed.error == EPERM)
        return withTrashed(copyThenRemove(file.name, file.st, claim, progress), claim.trashed);
    return *claimed.failure;
}
