#pragma once

#include "CopyInternals.h"
#include "FileTypes.h"

#include <QByteArray>

#include <cerrno>
#include <optional>
#include <utility>

#include <sys/stat.h>

class ContentHasher;
struct PumpResult;

// The new file in the target's folder until it takes the target's name.
class NewFile
{
public:
    // How a copy or move treats what it writes.
    struct Keep
    {
        bool move = false;    // owner, extended attributes and access time as well
        bool durable = false; // on the disk before the name is claimed
    };

    explicit NewFile(QByteArray target);
    ~NewFile() { discard(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Preferably an unnamed file: nothing is left behind even if the program dies half way. Where
    // the file system has none (FAT, network file systems), a hidden name made at random, created
    // exclusively so that nothing placed there beforehand is written through.
    int create(mode_t mode, bool unnamedAllowed);

    int fd() const { return m_fd.get(); }
    const QByteArray& folder() const { return m_folder; }
    bool named() const { return !m_temp.isEmpty(); }

    // Mode, owner, attributes and times after the data. The medium may lack any of them (FAT has
    // no owner and no modes, many FUSE file systems answer ENOSYS, xattrs may be unsupported): the
    // data is what was asked for, so none of these failures fails the copy.
    void setMetadata(int in, const struct stat& st, const Keep& keep);

    // After the data and metadata: durable if asked, then the stamp of what was written.
    int finish(bool durable);

    const FileStamp& written() const { return m_written; }

    // A name that opens the file before it has the target's (see EngineHooks::readingBack).
    QByteArray openingName() const;

    // After a durable finish: reads the file back from the medium into the hasher, the progress told
    // `counted` plus the bytes read.
    PumpResult readBack(ContentHasher& hasher, const CopyProgress& progress, qint64 counted);

    // Gives the file the target's name without replacing: 0, EEXIST, ENOLINK, or another error.
    int claim();

    // Takes the target's name while it holds `expected` (a file whose content is copied already),
    // replacing it: 0, EEXIST when the name holds another file now, or the error.
    int replace(const FileStamp& expected);

    // After the claim: the target's name must lead to the file written (same identity and size).
    // The stamp is then taken through the name, as the medium shows the file now (a FUSE file system
    // may set the time at rename). 0, EEXIST when another file has the name, or the error.
    int checkClaimed();

    // The target's folder on the disk, so that the claimed name survives a crash.
    int syncFolder();

    // The file stays held by `hold` (see finish()) until the caller is done with it.
    void handOver(FileIo::Descriptor& hold);

    // The temporary goes, whatever it was; a file that has its name already stays.
    void discard();

private:
    QByteArray m_target;
    QByteArray m_folder;
    QByteArray m_temp;
    FileIo::Descriptor m_fd;
    FileIo::Descriptor m_hold;
    bool m_modeSet = false; // the file has the permission bits asked for at its creation
    // Its owner and group as created, where known: a move sets them only where they differ.
    std::optional<std::pair<uid_t, gid_t>> m_owner;
    bool m_linked = false; // the unnamed file took the name
    FileStamp m_written;
};

// The exchange in replaceExpected went through, but the name held another file and the exchange
// back failed: `from` now holds that other file, which must stay.
inline constexpr int ExchangedOther = ENOTRECOVERABLE;

// Gives `from` the name `to`, replacing the file there only while it is the one expected (another
// batch may have put its own new file there since that one was judged replaceable): 0; EEXIST when
// the name holds another file, both left as they were; ExchangedOther; or the error.
int replaceExpected(const QByteArray& from, const QByteArray& to, const FileStamp& expected);
