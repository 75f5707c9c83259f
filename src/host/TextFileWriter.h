#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

// Writes a text file in the locale's narrow character set, line by line, each line ended by CR LF.
// The text goes to a temporary file beside the target; commit() puts it in the target's place in one
// step once all of it is on the disk, so a failure at any point leaves the former file as it was. A
// failure carries the system's errno.
class TextFileWriter
{
public:
    TextFileWriter() = default;
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;
    ~TextFileWriter();

    // Fails when the target may not be written (a read-only file or file system) or the temporary file
    // cannot be made (missing or unwritable folder).
    Result open(const QString& path);
    // One text followed by CR LF.
    Result writeLine(const QString& text);
    // Bytes already in the file's character set, followed by CR LF. After a failure nothing more is
    // written and every later call gives that failure.
    Result writeLine(const QByteArray& bytes);
    // Stores what was written on the disk and replaces the target with it. Fails, leaving the target
    // alone and the temporary file removed, when any write failed or the storing or the replacing does.
    Result commit();
    // Drops what was written; the target stays as it was.
    void cancel();

private:
    Result fail(int error);

    QString m_path;
    QByteArray m_target; // the file replaced: the path, or where its link leads
    QByteArray m_temp;
    int m_fd = -1;
    Result m_failed; // the first failure since open
};
