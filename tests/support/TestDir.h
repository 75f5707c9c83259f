#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary folder tree for a test: files with given contents and times, subfolders.
class TestDir
{
public:
    TestDir();

    bool isValid() const { return m_dir.isValid(); }
    // Absolute path of the root, no trailing separator.
    QString path() const { return m_dir.path(); }
    // Absolute path of a relative name inside the root.
    QString filePath(const QString& relative) const;

    // Creates a folder (and its parents). Returns its absolute path.
    QString mkdir(const QString& relative);
    // Creates or replaces a file (parents made as needed). Returns its absolute path.
    QString createFile(const QString& relative, const QByteArray& contents = QByteArray(),
                       const QDateTime& modified = QDateTime());
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

    // Names of the files (not folders) directly inside a folder, sorted by exact text.
    QStringList files(const QString& relative = QString()) const;

    // SHA-256 of every file under a folder, by relative name: to show that nothing was lost.
    QMap<QString, QByteArray> checksums(const QString& relative = QString()) const;

private:
    QTemporaryDir m_dir;
};

// Bytes that differ from piece to piece and from seed to seed, so a misplaced or lost piece shows.
QByteArray patterned(qsizetype size, char seed);

// The one checksum of the tests, SHA-256 in hex: of some bytes, and of one file (empty when it cannot
// be read). The same bytes give the same checksum either way.
QByteArray checksum(const QByteArray& bytes);
QByteArray fileChecksum(const QString& path);

// Writes mavelor.ini into folder from raw bytes.
void writeListFile(const QString& folder, const QByteArray& bytes);
// 16 lines joined with CR LF, the way the save writes them.
QByteArray listFileBytes(const QStringList& lines);
