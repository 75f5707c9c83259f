/*
 * A temporary folder for one test, with helpers to create, read, list and checksum files by a name
 * relative to its root. The free functions give SHA-256 checksums in hex, write the list file and
 * make patterned bytes. The checksums of a file and of the same bytes in memory both come from
 * checksumOf, so they match.
 */
#include "TestDir.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

// QTemporaryDir replaces the XXXXXX with unique characters.
TestDir::TestDir() : m_dir(QDir::tempPath() + QStringLiteral("/mavelor-test-XXXXXX")) {}

QString TestDir::filePath(const QString& relative) const
{
    // An empty name gives the root itself.
    return relative.isEmpty() ? path() : path() + QLatin1Char('/') + relative;
}

QString TestDir::mkdir(const QString& relative)
{
    QDir().mkpath(filePath(relative));
    return filePath(relative);
}

QString TestDir::createFile(const QString& relative, const QByteArray& contents, const QDateTime& modified)
{
    const QString full = filePath(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    // When the file cannot be opened nothing is written, but its path is still returned.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(contents);
        // Buffered bytes written later would move the time again.
        file.flush();
        // An invalid time leaves the modification time the write gave.
        if (modified.isValid())
            file.setFileTime(modified, QFileDevice::FileModificationTime);
        file.close();
    }
    return full;
}

QByteArray TestDir::read(const QString& relative) const
{
    QFile file(filePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestDir::exists(const QString& relative) const
{
    return QFileInfo::exists(filePath(relative));
}

QStringList TestDir::files(const QString& relative) const
{
    // Hidden and system files are listed too, so a hidden temporary name shows up.
    QStringList names = QDir(filePath(relative)).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

QMap<QString, QByteArray> TestDir::checksums(const QString& relative) const
{
    QMap<QString, QByteArray> sums;
    const QDir root(filePath(relative));
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString full = it.next();
        const QByteArray sum = fileChecksum(full);
        // An unreadable file gives an empty checksum and is left out of the map.
        if (!sum.isEmpty())
            sums.insert(root.relativeFilePath(full), sum);
    }
    return sums;
}

namespace {
QByteArray checksumOf(QIODevice& device)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&device);
    return hash.result().toHex();
}
} // namespace

QByteArray checksum(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return checksumOf(buffer);
}

QByteArray fileChecksum(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? checksumOf(file) : QByteArray();
}

void writeListFile(const QString& folder, const QByteArray& bytes)
{
    QFile file(folder + QStringLiteral("/mavelor.ini"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray listFileBytes(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

QByteArray patterned(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 131 + (i >> 9));
    return bytes;
}
