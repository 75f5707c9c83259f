#include "FolderScan.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

QStringList scanFolder(const QString& folder, EntryKind kind, bool* ok)
{
    QStringList names;
    if (ok)
        *ok = false;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const int fd = ::dirfd(dir);
    const bool wantFiles = kind == EntryKind::Files;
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
            if (::fstatat(fd, name, &st, 0) == 0) {
                isFile = S_ISREG(st.st_mode);
                isFolder = S_ISDIR(st.st_mode);
            }
            break;
        }
        default:
            break;
        }
        if (wantFiles ? isFile : isFolder)
            names.push_back(QFile::decodeName(name));
    }
    ::closedir(dir);
    if (ok)
        *ok = true;
    return names;
}
