#pragma once

#include "ContentHash.h"
#include "FileTypes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

#include <sys/types.h>

// XXH3-128 over large sequential reads (a FileHashFunction).
std::optional<ContentHash> hashOpenFile(int fd, const std::atomic<bool>* stop,
                                        const std::function<void(qint64)>& bytes);

// The hash the search for twins reads whole files with: hashOpenFile, or the one a test set in
// EngineHooks::hashing.
std::optional<ContentHash> hashWholeFile(int fd, const std::atomic<bool>* stop,
                                         const std::function<void(qint64)>& bytes);

// Finds, among the regular files of one folder, a file with the same bytes as a given file. Sizes
// sort out candidates without reading; a sample (the first and the last 64 KiB) sorts out most of the
// rest; a hash of the whole narrows them down; the bytes themselves decide, so a hash collision never
// makes two files the same. Each file is sampled and hashed at most once. Links in the folder are not
// followed: a link's target lies elsewhere and is not the folder's own file. The copy's temporaries
// left behind (see isOwnTemporary) are not the folder's files either. Not thread-safe: one thread asks.
class SameContentFinder
{
public:
    enum class Answer
    {
        None,       // no file of the folder holds the same bytes
        Found,      // name() holds one that does
        Stopped,    // stop was set
        Unreadable, // the file asked about cannot be read
    };

    explicit SameContentFinder(QString folder, FileHashFunction hash = hashWholeFile);

    // Reads the folder's listing and sizes; false when the folder cannot be read.
    bool scan();
    // Files of the folder that leave it before the asked files arrive (a batch sends them to the
    // Trash): a twin that goes is none. By identity, and by name where the medium ignores letter case.
    void setLeaving(const QList<FileIdentity>& files, const QStringList& names);
    // Whether a file of this size could have a twin in the folder (reading nothing).
    bool sizeMatches(qint64 size) const { return m_bySize.contains(size); }
    // The bytes a look at files of these sizes reads at least, once each: their samples and those of
    // the folder's files of the same sizes. Files whose samples agree are read whole besides.
    qint64 bytesToRead(const QList<qint64>& sizes) const;

    // The folder's file with the same bytes as path, if any. A file that is itself in the folder is
    // not its own twin.
    Answer find(const QString& path, const std::atomic<bool>* stop, QString* name);

    // Bytes read so far, from any thread.
    qint64 bytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }

private:
    // A file as listed: a hash found for it holds while this is what it is.
    using Key = FileStamp;
    struct Entry
    {
        QString name;
        Key key;
        std::optional<ContentHash> sample; // once looked at; nothing when it could not be read
        bool sampled = false;
    };
    struct SizeGroup
    {
        QList<Entry> entries;
        bool sampled = false; // every entry looked at
    };

    // The sample of an open file (its whole hash where the file is no larger than the sample).
    std::optional<ContentHash> sampleOf(int fd, const Key& key, const std::atomic<bool>* stop);
    std::optional<ContentHash> hashOf(int fd, const Key& key, const std::atomic<bool>* stop);
    // Samples every file of a group not sampled yet; false when stopped.
    bool sampleGroup(SizeGroup& group, const std::atomic<bool>* stop);
    // Whether two open files of one size hold the same bytes; nothing when stopped or unreadable.
    std::optional<bool> sameBytes(int a, int b, qint64 size, const std::atomic<bool>* stop);
    bool leaving(const Entry& entry) const;
    // The listed file opened for reading (`now`: as it is), while its name still shows it; else -1.
    int openListed(const Entry& entry, FileStamp& now) const;

    QString m_folder;
    QByteArray m_folderName; // encoded, with a separator
    FileHashFunction m_hash;
    QHash<qint64, SizeGroup> m_bySize;
    QHash<Key, ContentHash> m_hashes;
    QHash<Key, ContentHash> m_samples;
    QList<FileIdentity> m_leaving;
    QStringList m_leavingNames; // case-folded
    std::atomic<qint64> m_bytesRead{0};
};
