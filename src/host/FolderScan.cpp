/*
 * Reads folder entries with opendir and readdir on the name's native bytes. forEachEntry is the
 * one pass behind scanFolder and scanFolderEntries: it skips "." and "..", sorts each entry from
 * d_type, asks fstatat only for links and unknown types, and hides the copy's own temporaries from
 * the files. scanAllNames and leftOverTemporaries read the folder themselves, because they need
 * every entry or only the temporaries.
 */
#include "FolderScan.h"

#include "NativeName.h"
#include "TemporaryName.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Calls take(name, isFile, isFolder) for every entry; false when the folder cannot be read.
template <typename Take> bool forEachEntry(const QString& folder, Take take)
{
    DIR* dir = ::opendir(NativeName::encode(folder).constData());
    if (!dir)
        return false;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        bool isFile = false;
        bool isFolder = false;
        switch (entry->d_type) {
        case DT_REG:
            isFile = true;
            break;
        case DT_DIR:
            isFolder = true;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st;
            // Looked up relative to the open folder's descriptor, with flags 0 so a link counts as
            // what it points to; a link whose target cannot be looked at stays neither file nor
            // folder, but still reaches take.
            if (::fstatat(fd, name, &st, 0) == 0) {
                isFile = S_ISREG(st.st_mode);
                isFolder = S_ISDIR(st.st_mode);
            }
            break;
        }
        default:
            break;
        }
        // A copy's temporary left by a program that died is no file of the folder.
        if (isFile && isOwnTemporary(name))
            isFile = false;
        take(name, isFile, isFolder);
    }
    ::closedir(dir);
    return true;
}
} // namespace

std::optional<QStringList> scanFolder(const QString& folder, EntryKind kind, std::atomic<qint64>* seen)
{
    QStringList names;
    const bool wantFiles = kind == EntryKind::Files;
    const bool read = forEachEntry(folder, [&](const char* name, bool isFile, bool isFolder) {
        // Every entry counts towards seen, wanted or not, so a watcher sees progress even in a
        // folder holding none of the wanted kind.
        if (seen)
            seen->fetch_add(1, std::memory_order_relaxed);
        if (wantFiles ? isFile : isFolder)
            names.push_back(NativeName::decode(name));
    });
    if (!read)
        return std::nullopt;
    return names;
}

std::optional<FolderEntries> scanFolderEntries(const QString& folder)
{
    FolderEntries entries;
    const bool read = forEachEntry(folder, [&](const char* name, bool isFile, bool isFolder) {
        if (isFile)
            entries.files.push_back(NativeName::decode(name));
        else if (isFolder)
            entries.folders.push_back(NativeName::decode(name));
    });
    if (!read)
        return std::nullopt;
    return entries;
}

std::optional<QStringList> scanAllNames(const QString& folder, qsizetype limit)
{
    DIR* dir = ::opendir(NativeName::encode(folder).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    bool complete = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // The check comes before the push: with limit 2, a folder of exactly two entries is
        // complete, and a third makes the result nothing; with limit 0, any entry at all fails.
        if (names.size() == limit) {
            complete = false;
            break;
        }
        names.push_back(NativeName::decode(name));
    }
    ::closedir(dir);
    if (!complete)
        return std::nullopt;
    return names;
}

QStringList leftOverTemporaries(const QString& folder, qint64 beforeNs)
{
    QStringList found;
    DIR* dir = ::opendir(NativeName::encode(folder).constData());
    if (!dir)
        return found;
    const int fd = ::dirfd(dir);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (const dirent* entry = ::readdir(dir)) {
        if (!isOwnTemporary(entry->d_name))
            continue;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW: a link that bears a temporary's name is not taken for one, and only
        // regular files count.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The status change time, which each write to the file moves on; 100 seconds and 5
        // nanoseconds give 100000000005.
        const qint64 changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        if (changedNs < beforeNs)
            found.push_back(prefix + NativeName::decode(entry->d_name));
    }
    ::closedir(dir);
    return found;
}

Result checkFileToCopy(const QString& fullName)
{
    struct stat st;
    // stat follows links, so a link to a regular file passes, and errno is read straight after the
    // failing call.
    if (::stat(NativeName::encode(fullName).constData(), &st) != 0)
        return Result::systemFailure(errno, fullName);
    if (S_ISREG(st.st_mode))
        return Result::success();
    if (S_ISDIR(st.st_mode))
        return Result::failure(Fault::IsFolder, 0, fullName);
    return Result::failure(Fault::NotRegular, 0, fullName);
}
